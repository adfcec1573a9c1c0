// A home of the test's own below the process's private home, set for the
// process while it lives: its settings, decisions, catalog, caches, Trash
// and photo library are no other test's, also when a binary's tests run in
// one process. The command lines a test runs inherit it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace pq::test {

class TestHome {
public:
    explicit TestHome(const std::string& name)
    {
        for (const char* variable : kVariables)
            m_saved.emplace_back(variable, qEnvironmentVariableIsSet(variable)
                                               ? std::optional<QByteArray>(qgetenv(variable))
                                               : std::nullopt);
        m_path = processHome() / "tests" / name;
        std::filesystem::remove_all(m_path);
        const std::pair<const char*, std::filesystem::path> folders[] = {
            {"HOME", m_path},
            {"XDG_DATA_HOME", m_path / ".local" / "share"},
            {"XDG_CONFIG_HOME", m_path / ".config"},
            {"XDG_CACHE_HOME", m_path / ".cache"},
            {"PELLOQUINTAR_PHOTO_LIBRARY", m_path / "Photo Library"},
        };
        for (const auto& [variable, folder] : folders) {
            if (std::string(variable) != "PELLOQUINTAR_PHOTO_LIBRARY")
                std::filesystem::create_directories(folder);
            qputenv(variable, QFile::encodeName(QString::fromStdString(folder.string())));
        }
    }
    ~TestHome()
    {
        for (const auto& [variable, value] : m_saved) {
            if (value)
                qputenv(variable, *value);
            else
                qunsetenv(variable);
        }
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    // The home of the test running now, named after it.
    static std::unique_ptr<TestHome> ofCurrentTest()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Parameterised names hold slashes.
        std::replace(name.begin(), name.end(), '/', '_');
        return std::make_unique<TestHome>(name);
    }

    const std::filesystem::path& path() const { return m_path; }

private:
    // The private home the binary's main() made, which holds its XDG
    // folders (HOME without one); read before the first test home
    // replaces them.
    static std::filesystem::path processHome()
    {
        static const std::filesystem::path home = [] {
            const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
            if (config.isEmpty())
                return std::filesystem::path(qEnvironmentVariable("HOME").toStdString());
            return std::filesystem::path(config.toStdString()).parent_path();
        }();
        return home;
    }

    static constexpr const char* kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                                 "PELLOQUINTAR_PHOTO_LIBRARY"};
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
    std::filesystem::path m_path;
};

} // namespace pq::test
