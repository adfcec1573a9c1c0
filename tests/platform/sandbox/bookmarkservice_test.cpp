/*
 * Tests the bookmark service on real folders in a temporary directory. A bookmark is made from a
 * folder's path, then the folder is left alone, renamed, replaced, removed or locked, and
 * resolving the bookmark must give the path where it is found and whether the bookmark is stale,
 * or nothing. A last test checks where the program's data folder lies.
 */
#include "platform/sandbox/bookmarkservice.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/sandbox/appsupportdirectory.h"
#include "support/qtwait.h"

namespace pq::sandbox {
namespace {

class BookmarkServiceTest : public ::testing::Test {
protected:
    // Creates missing parents as well, so a nested name such as "cards/CARD" works in one call.
    QString make(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    QTemporaryDir m_dir;
    BookmarkService& m_service = BookmarkService::system();
};

TEST_F(BookmarkServiceTest, AFolderThatStayedResolvesFresh)
{
    const QString trip = make(QStringLiteral("Trip"));
    // The "/./" at the end is dropped: the path comes back as plain trip, and the different
    // spelling does not make the bookmark stale.
    const auto bookmark = m_service.createBookmark(trip + QStringLiteral("/./"));
    ASSERT_TRUE(bookmark);
    const auto resolution = m_service.resolveBookmark(*bookmark);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->path, trip);
    EXPECT_FALSE(resolution->isStale);
}

TEST_F(BookmarkServiceTest, AFolderRenamedInItsParentIsFoundStale)
{
    const QString trip = make(QStringLiteral("Trip"));
    const auto bookmark = m_service.createBookmark(trip);
    ASSERT_TRUE(QDir().rename(trip, m_dir.filePath(QStringLiteral("Rome 2024"))));
    // A new sibling next to the renamed folder, so the search in the parent has to pick the right
    // one of two.
    make(QStringLiteral("Another"));
    const auto resolution = m_service.resolveBookmark(*bookmark);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->path, m_dir.filePath(QStringLiteral("Rome 2024")));
    EXPECT_TRUE(resolution->isStale);
}

TEST_F(BookmarkServiceTest, AnotherFolderAtThePathIsTakenStale)
{
    const QString card = make(QStringLiteral("cards/CARD"));
    const auto bookmark = m_service.createBookmark(card);
    // The old folder lives on elsewhere, so the new one cannot reuse its
    // inode number.
    make(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().rename(card, m_dir.filePath(QStringLiteral("elsewhere/CARD"))));
    make(QStringLiteral("cards/CARD"));
    // The path wins over the identity: the folder now at the old path is returned although the
    // original still exists elsewhere, and the stale mark is the sign that it is a different one.
    const auto resolution = m_service.resolveBookmark(*bookmark);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->path, card);
    EXPECT_TRUE(resolution->isStale);
}

TEST_F(BookmarkServiceTest, GoneFoldersAndDamagedBookmarksDoNotResolve)
{
    const QString gone = make(QStringLiteral("Gone"));
    const auto bookmark = m_service.createBookmark(gone);
    ASSERT_TRUE(QDir(gone).removeRecursively());
    EXPECT_FALSE(m_service.resolveBookmark(*bookmark));

    QFile file(m_dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A bookmark is made for folders only; a regular file gives none, and neither does an empty
    // path.
    const auto fileBookmark = m_service.createBookmark(file.fileName());
    EXPECT_FALSE(fileBookmark);
    EXPECT_FALSE(m_service.createBookmark(QString()));
    // In order: no bytes, text that is not JSON, a path that is not absolute, and a path without
    // the device and inode numbers.
    for (const QByteArray& damaged : {QByteArray(), QByteArray("not json"), QByteArray("{\"path\":\"relative\",\"device\":\"1\",\"inode\":\"2\"}"),
                                      QByteArray("{\"path\":\"/tmp\"}")})
        EXPECT_FALSE(m_service.resolveBookmark(damaged)) << damaged.constData();
}

TEST_F(BookmarkServiceTest, AnUnreadableFolderDoesNotResolve)
{
    // Permission bits do not stop root (CI runs as root), so there is nothing
    // to test there; the same test runs for any other user.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    const QString locked = make(QStringLiteral("Locked"));
    const auto bookmark = m_service.createBookmark(locked);
    // Leaves the owner write permission alone, so the folder still exists but can be neither
    // listed nor entered.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    EXPECT_FALSE(m_service.resolveBookmark(*bookmark));
    // Opens the folder up again before the temporary directory is removed with its contents.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(BookmarkServiceTest, AccessAlwaysStarts)
{
    EXPECT_TRUE(m_service.startAccess(m_dir.path()));
    m_service.stopAccess(m_dir.path());
}

TEST(AppSupportDirectoryTest, IsTheDataFolderAndIsNotCreated)
{
    QTemporaryDir home;
    // Must be set before the calls below, which take the data folder from this variable. The
    // "data" folder is never made, so the last check shows that asking for the path creates
    // nothing.
    test::EnvGuard data("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    EXPECT_EQ(appSupportDirectory(), home.filePath(QStringLiteral("data/Pelloquintar")));
    EXPECT_FALSE(QFileInfo::exists(appSupportDirectory()));
}

} // namespace
} // namespace pq::sandbox
