// A test's own home for folder sessions: a temporary folder with the data,
// config and cache folders below it, laid out as the application's below the
// XDG folders "<home>/data", "<home>/config" and "<home>/cache". The
// sessions a test makes are built over its folders (worldFolders()), and the
// processes it starts are given them in their own environment
// (environmentWords()), so that they share the stores there and nothing
// else; this process's variables stay as they are. libvips is started for
// the photos it writes.
#pragma once

#include <filesystem>

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "platform/core/apppaths.h"
#include "session/folders/support/folderworld.h"

namespace pq::session::test {

class FolderHome : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("pq_session_folder_tests"), 0); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_home = std::filesystem::path(m_dir.path().toStdString());
        QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
    }

    // The stores and the Trash below the home, for a FolderWorld.
    WorldFolders worldFolders() const
    {
        return {.stores = platform::StoreFolders::below(m_dir.path()), .homeTrash = homeTrash()};
    }
    // The application-support root below the home, made when missing.
    QString storeRoot() const { return platform::StoreFolders::below(m_dir.path()).root(); }
    // "<home>/data/Trash", where the data folder's Trash is.
    QString homeTrash() const { return m_dir.filePath(QStringLiteral("data/Trash")); }
    // The NAME=value words that name the home's folders to a process the
    // test starts, as the application finds them.
    QStringList environmentWords() const
    {
        return {QStringLiteral("XDG_DATA_HOME=") + m_dir.filePath(QStringLiteral("data")),
                QStringLiteral("XDG_CONFIG_HOME=") + m_dir.filePath(QStringLiteral("config")),
                QStringLiteral("XDG_CACHE_HOME=") + m_dir.filePath(QStringLiteral("cache"))};
    }

    std::filesystem::path m_home;
    QTemporaryDir m_dir;
};

} // namespace pq::session::test
