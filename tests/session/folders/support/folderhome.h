// A test's own home for folder sessions: a temporary folder with the data
// and config folders (XDG_DATA_HOME, XDG_CONFIG_HOME) below it, so that
// the sessions a test makes, and the processes it starts, share the stores
// there and nothing else. libvips is started for the photos it writes.
#pragma once

#include <filesystem>
#include <optional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "support/qtwait.h"

namespace pq::session::test {

class FolderHome : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("pq_session_folder_tests"), 0); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_home = std::filesystem::path(m_dir.path().toStdString());
        m_data.emplace("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        m_config.emplace("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
    }

    std::filesystem::path m_home;
    QTemporaryDir m_dir;
    std::optional<pq::test::EnvGuard> m_data;
    std::optional<pq::test::EnvGuard> m_config;
};

} // namespace pq::session::test
