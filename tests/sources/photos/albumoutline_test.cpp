/*
 * Checks the tree of albums and folders that the photo source builds, and the two lookups that
 * work on such a tree. The first test fills a generated library, loads the outline through
 * ApplePhotosSource and finds its nodes again by library id. The lookup tests need no library:
 * they build nodes by hand to fix the search order and the scope each kind of node opens.
 */
#include <gtest/gtest.h>

#include "sources/photos/albumoutlinelookup.h"
#include "sources/photos/applephotossource.h"
#include "support/photostesting.h"

namespace pq::sources {
namespace {

using Kind = AlbumOutlineNode::Kind;
using test::day;
using test::GeneratedLibrary;
using test::run;
using test::testNow;

// Leaves the folder root id and relative path at their defaults, so tests of local folders set
// those afterwards.
AlbumOutlineNode node(const QString& id, const QString& title, int count, Kind kind,
                      std::vector<AlbumOutlineNode> children = {})
{
    AlbumOutlineNode n;
    n.id = id;
    n.title = title;
    n.estimatedCount = count;
    n.kind = kind;
    n.children = std::move(children);
    return n;
}

TEST(AlbumOutlineTreeTest, FoldersAlbumsAndCounts)
{
    GeneratedLibrary lib;
    const auto ids = lib.addDaily(6, testNow - 100 * day);
    std::string outer, inner, emptyFolder, untitledFolder, a1, a2, a3, empty1, untitledAlbum;
    // The ids returned by the create calls are used at once as parents and album targets within
    // the same change block. The result is Travel holding Rome (2 photos) and 2024, which holds
    // Paris (3 photos). Beside them stand a folder with only an empty album, an untitled folder,
    // an untitled album with one photo, and an empty album.
    lib.library->performChanges([&](photolibrary::ChangeRequest& r) {
        outer = r.createFolder(std::string("Travel"));
        inner = r.createFolder(std::string("2024"), outer);
        a1 = r.createAlbum(std::string("Rome"), outer);
        r.addAssets(a1, {ids[0], ids[1]});
        a2 = r.createAlbum(std::string("Paris"), inner);
        r.addAssets(a2, {ids[2], ids[3], ids[4]});
        emptyFolder = r.createFolder(std::string("Nothing"));
        empty1 = r.createAlbum(std::string("Blank"), emptyFolder);
        untitledFolder = r.createFolder(std::nullopt);
        untitledAlbum = r.createAlbum(std::nullopt);
        r.addAssets(untitledAlbum, {ids[5]});
        a3 = r.createAlbum(std::string("Loose"));
    });

    // The clock is passed in and fixed, so the count for Recents does not depend on the day the
    // test runs.
    ApplePhotosSource source(lib.library, [] { return testNow; });
    const auto nodes = run(source.loadAlbumOutline());
    ASSERT_GE(nodes.size(), 2u);
    // The two built-in entries come first and in this order; the library's own albums and folders
    // are looked up by id instead of by position.
    EXPECT_EQ(nodes[0].kind, Kind::recents);
    EXPECT_EQ(nodes[0].title, QStringLiteral("Recents"));
    EXPECT_EQ(nodes[0].estimatedCount, 6);
    EXPECT_EQ(nodes[1], node(QStringLiteral("all-photos"), QStringLiteral("All Photos"), 6, Kind::allPhotos));

    const auto* travel = findAlbumOutlineNode(QString::fromStdString(outer), nodes);
    ASSERT_TRUE(travel);
    EXPECT_EQ(travel->kind, Kind::folder);
    // A folder's count adds up everything below it, nested folders included: 2 from Rome plus 3
    // from Paris inside 2024 gives 5.
    EXPECT_EQ(travel->estimatedCount, 5);
    const auto* paris = findAlbumOutlineNode(QString::fromStdString(a2), nodes);
    ASSERT_TRUE(paris);
    EXPECT_EQ(*paris, node(QString::fromStdString(a2), QStringLiteral("Paris"), 3, Kind::userAlbum));
    EXPECT_EQ(findAlbumOutlineNode(QString::fromStdString(inner), nodes)->estimatedCount, 3);

    // Empty albums are dropped but empty folders are not: Nothing stays with no children and a
    // count of 0, although its only album, Blank, is left out.
    const auto* nothing = findAlbumOutlineNode(QString::fromStdString(emptyFolder), nodes);
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->children.empty());
    EXPECT_EQ(nothing->estimatedCount, 0);
    EXPECT_FALSE(findAlbumOutlineNode(QString::fromStdString(empty1), nodes));
    EXPECT_FALSE(findAlbumOutlineNode(QString::fromStdString(a3), nodes));
    // Missing titles are replaced by a generic name that depends on the kind of node.
    EXPECT_EQ(findAlbumOutlineNode(QString::fromStdString(untitledFolder), nodes)->title, QStringLiteral("Folder"));
    EXPECT_EQ(findAlbumOutlineNode(QString::fromStdString(untitledAlbum), nodes)->title, QStringLiteral("Album"));
}

TEST(AlbumOutlineLookupTest, FindIsPreOrder)
{
    // The id "x" occurs twice: two levels down in the first tree and at the top level after it.
    // Pre-order search goes fully into the first tree and returns "deep", while a level-by-level
    // search would return "later".
    AlbumOutlineNode deep = node(QStringLiteral("x"), QStringLiteral("deep"), 1, Kind::userAlbum);
    AlbumOutlineNode mid = node(QStringLiteral("m"), QStringLiteral("mid"), 1, Kind::folder, {deep});
    AlbumOutlineNode top = node(QStringLiteral("t"), QStringLiteral("top"), 1, Kind::folder, {mid});
    AlbumOutlineNode later = node(QStringLiteral("x"), QStringLiteral("later"), 1, Kind::userAlbum);
    const std::vector<AlbumOutlineNode> nodes{top, later};
    const auto* found = findAlbumOutlineNode(QStringLiteral("x"), nodes);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, QStringLiteral("deep"));
    EXPECT_FALSE(findAlbumOutlineNode(QStringLiteral("nope"), nodes));
}

TEST(AlbumOutlineLookupTest, ScopeOfEachKind)
{
    struct Case {
        AlbumOutlineNode node;
        std::optional<PhotoLibraryScope> expected;
    };
    // A local folder opens a scope only once it has a root id. With the root id alone the scope's
    // relative path is empty, meaning the root itself; adding "Trip" points below it. The scope
    // takes its title from the node, so it stays "Pics" in both.
    AlbumOutlineNode rootless = node(QStringLiteral("f"), QStringLiteral("Pics"), 1, Kind::localFolder);
    AlbumOutlineNode root = rootless;
    root.folderRootId = QStringLiteral("root-1");
    AlbumOutlineNode sub = root;
    sub.folderRelativePath = QStringLiteral("Trip");
    const std::vector<Case> cases = {
        {node(QStringLiteral("r"), QStringLiteral("Recents"), 1, Kind::recents), PhotoLibraryScope::recents()},
        {node(QStringLiteral("all-photos"), QStringLiteral("All Photos"), 1, Kind::allPhotos), PhotoLibraryScope::allPhotos()},
        {node(QStringLiteral("d"), QStringLiteral("Travel"), 1, Kind::folder), std::nullopt},
        {node(QStringLiteral("a"), QStringLiteral("Rome"), 1, Kind::userAlbum),
         PhotoLibraryScope::album(QStringLiteral("a"), QStringLiteral("Rome"))},
        {node(QStringLiteral("s"), QStringLiteral("Faves"), 1, Kind::smartAlbum),
         PhotoLibraryScope::album(QStringLiteral("s"), QStringLiteral("Faves"))},
        {rootless, std::nullopt},
        {root, PhotoLibraryScope::folder(QStringLiteral("root-1"), QString(), QStringLiteral("Pics"))},
        {sub, PhotoLibraryScope::folder(QStringLiteral("root-1"), QStringLiteral("Trip"), QStringLiteral("Pics"))},
    };
    // The title is printed on failure to tell the cases apart. Library folders give no scope,
    // while smart albums give the same sort of scope as user albums.
    for (const auto& c : cases)
        EXPECT_EQ(albumOutlineNodeScope(c.node), c.expected) << c.node.title.toStdString();
}

} // namespace
} // namespace pq::sources
