#include "sources/folders/folderbookmarkstore.h"

#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "platform/core/ownthread.h"
#include "sources/folders/support/folders.h"
#include "sources/folders/support/spybookmarks.h"

namespace pq::sources {
namespace {

using Json = nlohmann::json;

class FolderBookmarkStoreTest : public ::testing::Test {
protected:
    FolderBookmarkStoreTest()
    {
        auto env = FolderPolicyEnvironment::current();
        env.homeDirectory = m_folders.mkdir(QStringLiteral("home/ann"));
        env.containerDirectory.reset();
        m_policy.emplace(std::move(env));
        m_trip = m_folders.mkdir(QStringLiteral("home/ann/Pictures/Trip"));
        m_rome = m_folders.mkdir(QStringLiteral("photos/Rome"));
    }

    std::unique_ptr<FolderBookmarkStore> open()
    {
        return std::make_unique<FolderBookmarkStore>(m_folders.path(QStringLiteral("app")),
                                                     FolderBookmarkStoreServices{&*m_policy, &m_spy});
    }
    QString filePath() const { return m_folders.path(QStringLiteral("app/folder-bookmarks.json")); }
    Json fileJson() const
    {
        return Json::parse(m_folders.read(QStringLiteral("app/folder-bookmarks.json")).toStdString());
    }
    void writeFile(const QByteArray& text) { m_folders.write(QStringLiteral("app/folder-bookmarks.json"), text); }
    // A stored entry as another run would have written it.
    Json entry(const QString& id, const QString& folder)
    {
        const auto data = sandbox::BookmarkService::system().createBookmark(folder);
        EXPECT_TRUE(data);
        return {{"bookmarkData", data->toBase64().toStdString()},
                {"displayName", QFileInfo(folder).fileName().toStdString()},
                {"id", id.toStdString()},
                {"lastResolvedPath", folder.toStdString()}};
    }

    test::Folders m_folders;
    std::optional<FolderRootPolicy> m_policy;
    test::SpyBookmarks m_spy;
    QString m_trip;
    QString m_rome;
};

TEST_F(FolderBookmarkStoreTest, WithoutAFileTheStoreStartsEmptyAndWritesNothing)
{
    auto store = open();
    EXPECT_TRUE(store->bookmarks().empty());
    EXPECT_FALSE(store->removedFoldersMessage());
    EXPECT_EQ(store->filePath(), filePath());
    EXPECT_FALSE(QFileInfo::exists(filePath()));
}

TEST_F(FolderBookmarkStoreTest, AddingWritesASortedListAndHoldsTheFolder)
{
    auto store = open();
    const FolderBookmark trip = store->addFolder(m_trip);
    EXPECT_EQ(trip.id.size(), 36);
    EXPECT_EQ(trip.id, trip.id.toUpper());
    EXPECT_EQ(trip.displayName, QStringLiteral("Trip"));
    EXPECT_EQ(trip.lastResolvedPath, m_trip);

    const QByteArray text = m_folders.read(QStringLiteral("app/folder-bookmarks.json"));
    const auto order = {text.indexOf("\"bookmarkData\""), text.indexOf("\"displayName\""), text.indexOf("\"id\""),
                        text.indexOf("\"lastResolvedPath\"")};
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_GE(*order.begin(), 0);
    EXPECT_TRUE(text.contains("\n  ")) << "pretty-printed";
    const Json json = fileJson();
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["id"], trip.id.toStdString());
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(json[0]["bookmarkData"].get<std::string>())),
              trip.bookmarkData);

    const int resolvesBefore = m_spy.resolves;
    EXPECT_EQ(store->resolvedURL(trip.id), m_trip);
    EXPECT_EQ(m_spy.resolves, resolvesBefore) << "held since the add";
    EXPECT_EQ(store->bookmark(trip.id), trip);
}

TEST_F(FolderBookmarkStoreTest, RoundTripThroughTheFile)
{
    QList<FolderBookmark> added;
    {
        auto store = open();
        added = {store->addFolder(m_trip), store->addFolder(m_rome)};
    }
    auto again = open();
    const auto loaded = again->bookmarks();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], added[0]);
    EXPECT_EQ(loaded[1], added[1]);
    EXPECT_FALSE(again->removedFoldersMessage());
    const int resolves = m_spy.resolves;
    EXPECT_EQ(again->resolvedURL(added[1].id), m_rome);
    EXPECT_EQ(m_spy.resolves, resolves) << "resolved at creation";
}

TEST_F(FolderBookmarkStoreTest, TheSameFolderTwiceGivesTheFirstRecordWithoutWriting)
{
    auto store = open();
    const FolderBookmark first = store->addFolder(m_trip);
    QFile::remove(filePath());
    EXPECT_EQ(store->addFolder(m_trip), first);
    EXPECT_EQ(store->addFolder(m_trip + QStringLiteral("/../Trip/.")), first);
    EXPECT_FALSE(QFileInfo::exists(filePath()));
    EXPECT_EQ(store->bookmarks().size(), 1u);

    // Through a link the path differs: a second root.
    ASSERT_TRUE(QFile::link(m_trip, m_folders.path(QStringLiteral("photos/trip-link"))));
    const FolderBookmark linked = store->addFolder(m_folders.path(QStringLiteral("photos/trip-link")));
    EXPECT_NE(linked.id, first.id);
    EXPECT_EQ(linked.displayName, QStringLiteral("trip-link"));
    EXPECT_EQ(store->bookmarks().size(), 2u);
}

TEST_F(FolderBookmarkStoreTest, RefusedAddsChangeNothing)
{
    auto store = open();
    const QString file = m_folders.write(QStringLiteral("photos/notes.txt"));
    EXPECT_THROW(
        try { store->addFolder(file); } catch (const FolderBookmarkStoreException& e) {
            EXPECT_EQ(e.error(), FolderBookmarkStoreError::notADirectory);
            throw;
        },
        FolderBookmarkStoreException);
    EXPECT_THROW(store->addFolder(m_folders.path(QStringLiteral("photos/missing"))), FolderBookmarkStoreException);
    EXPECT_THROW(
        try { store->addFolder(m_folders.path(QStringLiteral("home/ann"))); } catch (const FolderRootPolicyException& e) {
            EXPECT_EQ(e.error(), FolderRootPolicyError::homeDirectory);
            throw;
        },
        FolderRootPolicyException);
    EXPECT_THROW(
        try { store->addFolder(m_folders.mkdir(QStringLiteral("home/ann/.config/x"))); } catch (
            const FolderRootPolicyException& e) {
            EXPECT_EQ(e.error(), FolderRootPolicyError::systemFolder);
            throw;
        },
        FolderRootPolicyException);
    EXPECT_EQ(m_spy.creates, 0) << "refused before any bookmark is made";

    m_spy.failCreation = true;
    EXPECT_THROW(
        try { store->addFolder(m_rome); } catch (const FolderBookmarkStoreException& e) {
            EXPECT_EQ(e.error(), FolderBookmarkStoreError::bookmarkFailed);
            throw;
        },
        FolderBookmarkStoreException);
    EXPECT_TRUE(store->bookmarks().empty());
    EXPECT_FALSE(QFileInfo::exists(filePath()));
}

TEST_F(FolderBookmarkStoreTest, ADamagedListStartsEmptyAndIsKeptBesideIt)
{
    struct Case {
        const char* what;
        QByteArray text;
    };
    Json missingKey = Json::array({entry(QStringLiteral("A"), m_trip)});
    missingKey[0].erase("lastResolvedPath");
    Json wrongType = Json::array({entry(QStringLiteral("A"), m_trip)});
    wrongType[0]["displayName"] = 3;
    Json badBase64 = Json::array({entry(QStringLiteral("A"), m_trip)});
    badBase64[0]["bookmarkData"] = "%%%";
    for (const auto& c : {Case{"not JSON", "[{"}, Case{"object", "{}"}, Case{"empty", ""},
                          Case{"missing key", QByteArray::fromStdString(missingKey.dump())},
                          Case{"wrong type", QByteArray::fromStdString(wrongType.dump())},
                          Case{"bad base64", QByteArray::fromStdString(badBase64.dump())}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(filePath() + QStringLiteral(".damaged"));
        writeFile(c.text);
        auto store = open();
        EXPECT_TRUE(store->bookmarks().empty());
        EXPECT_FALSE(store->removedFoldersMessage());
        EXPECT_FALSE(QFileInfo::exists(filePath()));
        EXPECT_EQ(m_folders.read(QStringLiteral("app/folder-bookmarks.json.damaged")), c.text);
        const FolderBookmark rome = store->addFolder(m_rome);
        const Json json = fileJson();
        ASSERT_EQ(json.size(), 1u);
        EXPECT_EQ(json[0]["id"], rome.id.toStdString());
        QFile::remove(filePath());
    }
}

TEST_F(FolderBookmarkStoreTest, ExtraKeysAreIgnored)
{
    Json list = Json::array({entry(QStringLiteral("A"), m_trip)});
    list[0]["comment"] = "from a newer version";
    writeFile(QByteArray::fromStdString(list.dump()));
    auto store = open();
    ASSERT_EQ(store->bookmarks().size(), 1u);
    EXPECT_EQ(store->bookmarks()[0].id, QStringLiteral("A"));
}

TEST_F(FolderBookmarkStoreTest, TheHomeFolderIsDroppedAtStartUpAndReportedOnce)
{
    writeFile(QByteArray::fromStdString(
        Json::array({entry(QStringLiteral("HOME"), m_folders.path(QStringLiteral("home/ann"))),
                     entry(QStringLiteral("TRIP"), m_trip)})
            .dump()));
    auto store = open();
    ASSERT_EQ(store->bookmarks().size(), 1u);
    EXPECT_EQ(store->bookmarks()[0].id, QStringLiteral("TRIP"));
    const Json json = fileJson();
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["id"], "TRIP");
    EXPECT_EQ(store->removedFoldersMessage(),
              QStringLiteral(u"Removed “ann” because it isn’t a folder of photos. Choose a trip folder or Pictures "
                             u"instead of Home or a system folder."));
    EXPECT_FALSE(store->removedFoldersMessage());
}

TEST_F(FolderBookmarkStoreTest, SeveralDroppedFoldersAreCounted)
{
    writeFile(QByteArray::fromStdString(
        Json::array({entry(QStringLiteral("1"), m_folders.path(QStringLiteral("home/ann"))),
                     entry(QStringLiteral("2"), m_folders.mkdir(QStringLiteral("home/ann/Music"))),
                     entry(QStringLiteral("3"), m_folders.mkdir(QStringLiteral("home/ann/.cache/x"))),
                     entry(QStringLiteral("4"), m_rome)})
            .dump()));
    auto store = open();
    EXPECT_EQ(store->bookmarks().size(), 1u);
    EXPECT_EQ(store->removedFoldersMessage(),
              QStringLiteral(u"Removed 3 folders that aren’t folders of photos (Home or system folders)."));
    EXPECT_FALSE(store->removedFoldersMessage());
}

TEST_F(FolderBookmarkStoreTest, AFolderThatNowLeadsIntoAHomesSettingsIsDropped)
{
    // Stored as an allowed folder of the home, then renamed to Music in
    // place: the bookmark follows it there.
    const QString clips = m_folders.mkdir(QStringLiteral("home/ann/Clips"));
    writeFile(QByteArray::fromStdString(Json::array({entry(QStringLiteral("C"), clips)}).dump()));
    ASSERT_TRUE(QDir().rename(clips, m_folders.path(QStringLiteral("home/ann/Music"))));
    auto store = open();
    EXPECT_TRUE(store->bookmarks().empty());
    EXPECT_TRUE(store->removedFoldersMessage());
}

TEST_F(FolderBookmarkStoreTest, AMountPointWithoutItsDriveKeepsTheRootUntilTheDriveIsBack)
{
    // A drive mounted at a fixed place (mnt/card): while it is not mounted
    // the path names the empty, root-owned folder it is mounted on.
    const QString card = m_folders.mkdir(QStringLiteral("mnt/card"));
    m_folders.mkdir(QStringLiteral("away"));
    auto mounted = std::make_shared<bool>(true);
    auto env = FolderPolicyEnvironment::current();
    env.homeDirectory = m_folders.path(QStringLiteral("home/ann"));
    env.containerDirectory.reset();
    env.runsAsRoot = false;
    env.isMountPoint = [](const QString&) { return false; };
    env.folderFacts = [card, mounted](const QString& path) -> std::optional<FolderPolicyEnvironment::FolderFacts> {
        if (path == u"/" || (path == card && !*mounted))
            return FolderPolicyEnvironment::FolderFacts{1, 0};
        return FolderPolicyEnvironment::FolderFacts{2, 1000};
    };
    m_policy.emplace(std::move(env));

    writeFile(QByteArray::fromStdString(Json::array({entry(QStringLiteral("CARD"), card)}).dump()));
    const QByteArray written = m_folders.read(QStringLiteral("app/folder-bookmarks.json"));
    // Unmounted: the drive's folder is elsewhere, an empty one is at its path.
    ASSERT_TRUE(QDir().rename(card, m_folders.path(QStringLiteral("away/card"))));
    m_folders.mkdir(QStringLiteral("mnt/card"));
    *mounted = false;

    auto store = open();
    ASSERT_EQ(store->bookmarks().size(), 1u) << "a drive that is not there is no refused folder";
    EXPECT_FALSE(store->removedFoldersMessage());
    EXPECT_EQ(m_folders.read(QStringLiteral("app/folder-bookmarks.json")), written);
    EXPECT_FALSE(store->resolvedURL(QStringLiteral("CARD"))) << "the empty mount point is not taken for the drive";
    EXPECT_EQ(m_folders.read(QStringLiteral("app/folder-bookmarks.json")), written);

    // Mounted again: the same run finds the drive's folder.
    ASSERT_TRUE(QDir().rmdir(card));
    ASSERT_TRUE(QDir().rename(m_folders.path(QStringLiteral("away/card")), card));
    *mounted = true;
    EXPECT_EQ(store->resolvedURL(QStringLiteral("CARD")), card);
}

TEST_F(FolderBookmarkStoreTest, AStaleBookmarkIsRenewedOnceAndSaved)
{
    QString id;
    {
        auto store = open();
        id = store->addFolder(m_rome).id;
    }
    const QString renamed = m_folders.path(QStringLiteral("photos/Roma"));
    ASSERT_TRUE(QDir().rename(m_rome, renamed));
    auto store = open();
    EXPECT_EQ(store->resolvedURL(id), renamed);
    EXPECT_EQ(store->bookmark(id)->lastResolvedPath, renamed);
    EXPECT_EQ(store->bookmark(id)->displayName, QStringLiteral("Rome")) << "the name given when added stays";
    EXPECT_EQ(fileJson()[0]["lastResolvedPath"], renamed.toStdString());
    const int resolves = m_spy.resolves;
    EXPECT_EQ(store->resolvedURL(id), renamed);
    EXPECT_EQ(m_spy.resolves, resolves);

    // The renewed bookmark resolves fresh in the next run.
    auto next = open();
    EXPECT_EQ(next->resolvedURL(id), renamed);
}

TEST_F(FolderBookmarkStoreTest, AGoneFolderStaysStoredAndIsTriedAgain)
{
    QString id;
    {
        auto store = open();
        id = store->addFolder(m_rome).id;
    }
    ASSERT_TRUE(QDir(m_rome).removeRecursively());
    auto store = open();
    EXPECT_EQ(store->bookmarks().size(), 1u);
    const int resolves = m_spy.resolves;
    EXPECT_FALSE(store->resolvedURL(id));
    EXPECT_FALSE(store->resolvedURL(id));
    EXPECT_EQ(m_spy.resolves, resolves + 2);
    // Back again (a card put in again): found without a restart.
    m_folders.mkdir(QStringLiteral("photos/Rome"));
    EXPECT_EQ(store->resolvedURL(id), m_rome);
}

TEST_F(FolderBookmarkStoreTest, UnknownRootsResolveToNothing)
{
    auto store = open();
    EXPECT_FALSE(store->resolvedURL(QStringLiteral("NOPE")));
    EXPECT_TRUE(m_spy.started.empty());
}

TEST_F(FolderBookmarkStoreTest, RemovingStopsAccessAndRewritesTheList)
{
    auto store = open();
    const FolderBookmark trip = store->addFolder(m_trip);
    const FolderBookmark rome = store->addFolder(m_rome);
    store->removeFolder(trip.id);
    EXPECT_EQ(m_spy.stopped, std::vector<QString>{m_trip});
    ASSERT_EQ(store->bookmarks().size(), 1u);
    EXPECT_EQ(fileJson().size(), 1u);

    QFile::remove(filePath());
    store->removeFolder(QStringLiteral("NOPE"));
    ASSERT_EQ(fileJson().size(), 1u);
    EXPECT_EQ(fileJson()[0]["id"], rome.id.toStdString());
    EXPECT_EQ(m_spy.stopped.size(), 1u);
}

TEST_F(FolderBookmarkStoreTest, AccessThatDidNotStartIsNeverStopped)
{
    m_spy.startSucceeds = false;
    auto store = open();
    const FolderBookmark trip = store->addFolder(m_trip);
    EXPECT_EQ(store->resolvedURL(trip.id), m_trip) << "held anyway";
    store->removeFolder(trip.id);
    store.reset();
    EXPECT_TRUE(m_spy.stopped.empty());
}

TEST_F(FolderBookmarkStoreTest, DestroyingTheStoreStopsEveryHeldRoot)
{
    auto store = open();
    store->addFolder(m_trip);
    store->addFolder(m_rome);
    store->stopAccess(store->bookmarks()[0].id);
    store.reset();
    EXPECT_EQ(std::set<QString>(m_spy.stopped.begin(), m_spy.stopped.end()), (std::set<QString>{m_trip, m_rome}));
    EXPECT_EQ(m_spy.stopped.size(), 2u);
}

TEST_F(FolderBookmarkStoreTest, ConcurrentAddsAllReachTheFile)
{
    std::vector<QString> folders;
    for (int i = 0; i < 16; ++i)
        folders.push_back(m_folders.mkdir(QStringLiteral("photos/day%1").arg(i)));
    auto store = open();
    std::vector<platform::OwnThread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = t; i < 16; i += 4)
                store->addFolder(folders[size_t(i)]);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(store->bookmarks().size(), 16u);
    auto reloaded = open();
    EXPECT_EQ(reloaded->bookmarks(), store->bookmarks());
}

} // namespace
} // namespace pq::sources
