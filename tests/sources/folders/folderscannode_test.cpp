/*
 * Checks the functions that read a FolderScanNode tree: flattening it to assets, counting them,
 * finding a subfolder by relative path and turning it into an album outline. The helpers build
 * trees in memory without touching the disk, and trip is the sample shared by the tests. Assets
 * are compared by relative path, which makes both the choice and the order of the results visible.
 */
#include "sources/folders/folderscannode.h"

#include <gtest/gtest.h>

namespace pq::sources {
namespace {

FolderAssetRef asset(const QString& relativePath)
{
    FolderDedupAsset::Fields fields;
    fields.rootId = QStringLiteral("R");
    fields.relativePath = relativePath;
    // The path doubles as the URI, so assets with different paths also differ in URI.
    fields.fileReferenceURI = relativePath.toStdString();
    fields.pixelSize = {4, 3};
    return FolderDedupAsset::make(std::move(fields));
}

// File names are given bare and get the folder's path in front: "a/b" with "3.jpg" gives
// "a/b/3.jpg". Child nodes are taken as they are, so they must already carry their full path from
// the root.
FolderScanNode node(const QString& path, std::vector<QString> files, std::vector<FolderScanNode> children = {})
{
    FolderScanNode made;
    made.relativePath = path;
    // Section -1 is the text after the last slash, so "a/b" is titled "b". The root has an empty
    // path and needs a fixed title.
    made.title = path.isEmpty() ? QStringLiteral("Trip") : path.section(u'/', -1);
    for (const auto& file : files)
        made.assets.push_back(asset(path.isEmpty() ? file : path + u'/' + file));
    made.children = std::move(children);
    return made;
}

std::vector<QString> paths(const std::vector<FolderAssetRef>& assets)
{
    std::vector<QString> out;
    for (const auto& a : assets)
        out.push_back(a->relativePath());
    return out;
}

// Trip: 1.jpg; a: 2.jpg; a/b: 3.jpg, 4.jpg; c: 5.jpg
FolderScanNode trip()
{
    return node(QString(), {QStringLiteral("1.jpg")},
                {node(QStringLiteral("a"), {QStringLiteral("2.jpg")},
                      {node(QStringLiteral("a/b"), {QStringLiteral("3.jpg"), QStringLiteral("4.jpg")})}),
                 node(QStringLiteral("c"), {QStringLiteral("5.jpg")})});
}

TEST(FolderScanNodeTest, AllAssetsOwnFilesFirstThenDepthFirst)
{
    EXPECT_EQ(paths(allAssets(trip())),
              (std::vector<QString>{QStringLiteral("1.jpg"), QStringLiteral("a/2.jpg"), QStringLiteral("a/b/3.jpg"),
                                    QStringLiteral("a/b/4.jpg"), QStringLiteral("c/5.jpg")}));
    EXPECT_EQ(assetCount(trip()), 5u);
    EXPECT_EQ(assetCount(node(QString(), {})), 0u);
}

TEST(FolderScanNodeTest, AssetsOfASubfolder)
{
    const FolderScanNode root = trip();
    struct Case {
        QString path;
        std::vector<QString> expected;
    };
    // The empty path means the root itself. Unknown folders give an empty list, even "a/b/c",
    // whose parent exists.
    for (const auto& c : {Case{QString(), paths(allAssets(root))},
                          Case{QStringLiteral("a/b"), {QStringLiteral("a/b/3.jpg"), QStringLiteral("a/b/4.jpg")}},
                          Case{QStringLiteral("a"), {QStringLiteral("a/2.jpg"), QStringLiteral("a/b/3.jpg"), QStringLiteral("a/b/4.jpg")}},
                          Case{QStringLiteral("c"), {QStringLiteral("c/5.jpg")}},
                          Case{QStringLiteral("nowhere"), {}},
                          Case{QStringLiteral("a/b/c"), {}}})
        EXPECT_EQ(paths(assets(root, c.path)), c.expected) << c.path.toStdString();
}

TEST(FolderScanNodeTest, OutlineNodes)
{
    const AlbumOutlineNode outline = outlineNode(trip(), QStringLiteral("R"));
    EXPECT_EQ(outline.id, QStringLiteral("R"));
    EXPECT_EQ(outline.title, QStringLiteral("Trip"));
    // The count takes in the whole subtree: 1 in the root, 3 under a and 1 in c.
    EXPECT_EQ(outline.estimatedCount, 5);
    EXPECT_EQ(outline.kind, AlbumOutlineNode::Kind::localFolder);
    EXPECT_EQ(outline.folderRootId, QStringLiteral("R"));
    EXPECT_EQ(outline.folderRelativePath, QString());
    ASSERT_EQ(outline.children.size(), 2u);
    const AlbumOutlineNode& b = outline.children[0].children[0];
    // A subfolder's id is the root id, a slash and the relative path, while the root node has the
    // bare root id.
    EXPECT_EQ(b.id, QStringLiteral("R/a/b"));
    EXPECT_EQ(b.title, QStringLiteral("b"));
    EXPECT_EQ(b.estimatedCount, 2);
    EXPECT_EQ(b.folderRelativePath, QStringLiteral("a/b"));
    // One photo of its own plus the two in a/b.
    EXPECT_EQ(outline.children[0].estimatedCount, 3);
    EXPECT_TRUE(b.children.empty());
}

} // namespace
} // namespace pq::sources
