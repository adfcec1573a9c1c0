/*
 * Checks where the application keeps its data, caches and settings, and which calls create folders
 * on the way. The fixture points XDG_DATA_HOME into a temporary folder, so the free functions
 * resolve below it; tests that also need settings redirect XDG_CONFIG_HOME themselves. The same
 * rules are then put to StoreFolders, which holds the paths as a value and can be laid out below a
 * given folder.
 */
#include "platform/core/apppaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/qtwait.h"

namespace pq::platform {
namespace {

class AppPathsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_home.isValid()); }

    // Declared before m_data, whose initializer asks it for a path: members are built in
    // declaration order.
    QTemporaryDir m_home;
    test::EnvGuard m_data{"XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data")))};
};

TEST_F(AppPathsTest, ApplicationSupportFolderIsMadeOnDemand)
{
    const QString expected = m_home.filePath(QStringLiteral("data/Pelloquintar"));
    // Nothing has made the folder yet, so finding it after the call shows that the call made it.
    EXPECT_FALSE(QFileInfo::exists(expected));
    EXPECT_EQ(applicationSupportDirectory(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    // A second call finds it and gives the same path.
    EXPECT_EQ(applicationSupportDirectory(), expected);
}

TEST_F(AppPathsTest, EachSourceHasItsCacheFolder)
{
    const QString photos = sourceCacheDirectory(QStringLiteral("apple.photos"));
    const QString folders = sourceCacheDirectory(QStringLiteral("local.folders"));
    EXPECT_EQ(photos, m_home.filePath(QStringLiteral("data/Pelloquintar/Cache/apple.photos")));
    EXPECT_EQ(folders, m_home.filePath(QStringLiteral("data/Pelloquintar/Cache/local.folders")));
    EXPECT_TRUE(QFileInfo(photos).isDir());
    EXPECT_TRUE(QFileInfo(folders).isDir());
}

TEST_F(AppPathsTest, RefusesIdentifiersThatAreNotFolderNames)
{
    // An empty name or dots would give the cache folder itself or its parent, and slashes would
    // lead elsewhere. QStringLiteral keeps the embedded NUL, so the last name has five characters,
    // though a C path would end after three.
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                             QStringLiteral("../escape"), QStringLiteral("/abs"), QStringLiteral("nul\0x")}) {
        EXPECT_THROW(sourceCacheDirectory(id), AppPathError) << id.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("data/escape"))));
}

TEST_F(AppPathsTest, AFileInTheWayIsAnError)
{
    // QFile does not create parent folders, so the data folder must exist before a plain file can
    // take the application folder's name.
    QDir().mkpath(m_home.filePath(QStringLiteral("data")));
    QFile blocker(m_home.filePath(QStringLiteral("data/Pelloquintar")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(applicationSupportDirectory(), AppPathError);
    EXPECT_THROW(sourceCacheDirectory(QStringLiteral("apple.photos")), AppPathError);
}

TEST_F(AppPathsTest, SettingsFileLivesInTheConfigFolder)
{
    test::EnvGuard config("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    EXPECT_EQ(settingsFilePath(), m_home.filePath(QStringLiteral("config/Pelloquintar/Pelloquintar.conf")));
}

// The application's store folders are the folders the platform names, and
// naming them makes none.
TEST_F(AppPathsTest, TheApplicationsStoreFoldersAreThePlatformsFolders)
{
    test::EnvGuard config("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    const StoreFolders folders = StoreFolders::application();
    EXPECT_EQ(folders.applicationSupport, m_home.filePath(QStringLiteral("data/Pelloquintar")));
    EXPECT_EQ(folders.statistics, folders.applicationSupport);
    EXPECT_EQ(folders.settingsFile, settingsFilePath());
    // Must come before the calls below, since applicationSupportDirectory() creates the very
    // folder expected to be missing here.
    EXPECT_FALSE(QFileInfo::exists(folders.applicationSupport));
    EXPECT_EQ(folders.root(), applicationSupportDirectory());
    EXPECT_EQ(folders.sourceCache(QStringLiteral("apple.photos")), sourceCacheDirectory(QStringLiteral("apple.photos")));
    // A test's own folders are laid out the same below its folder.
    EXPECT_EQ(StoreFolders::below(m_home.path()), folders);
}

TEST_F(AppPathsTest, StoreFoldersWithoutADataFolderOrWithAFileInTheWayAreErrors)
{
    const StoreFolders none;
    EXPECT_THROW(none.root(), AppPathError);
    EXPECT_THROW(none.sourceCache(QStringLiteral("apple.photos")), AppPathError);
    EXPECT_THROW(none.statisticsFolder(), AppPathError);

    QFile blocker(m_home.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The base is a regular file, so no folder can be made below it.
    const StoreFolders blocked = StoreFolders::below(blocker.fileName());
    EXPECT_THROW(blocked.root(), AppPathError);
    EXPECT_THROW(blocked.sourceCache(QStringLiteral("apple.photos")), AppPathError);

    const StoreFolders own = StoreFolders::below(m_home.filePath(QStringLiteral("own")));
    for (const QString& id : {QString(), QStringLiteral(".."), QStringLiteral("a/b")})
        EXPECT_THROW(own.sourceCache(id), AppPathError) << id.toStdString();
    // The identifiers are refused before anything is created: not even the base folder appears.
    EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("own"))));
}

} // namespace
} // namespace pq::platform
