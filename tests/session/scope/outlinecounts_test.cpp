// The sidebar's counts after photos leave the scope or join it: a folder's
// photo counts in its root and in every folder above it, a photo of the
// library in the node shown and in All Photos.
#include <gtest/gtest.h>

#include "sources/contracts/folderdedupasset.h"
#include "support/folderphoto.h"
#include "session/scope/outlinecounts.h"
#include "session/scope/support/outlinenodes.h"
#include "session/scope/support/photofactory.h"

namespace pq::session {
namespace {

using sources::AlbumOutlineNode;
using Kind = AlbumOutlineNode::Kind;
using scopetest::folderNode;
using scopetest::libraryNode;

// A photo of the folder root "root" at `relativePath`.
sources::DedupAssetRef fileAt(const QString& relativePath, int number)
{
    sources::FolderDedupAsset::Fields fields = pq::test::FolderPhoto{number}.make()->fields();
    fields.relativePath = relativePath;
    return sources::FolderDedupAsset::make(std::move(fields));
}

std::vector<int> counts(const std::vector<AlbumOutlineNode>& nodes)
{
    std::vector<int> out;
    for (const AlbumOutlineNode& node : nodes) {
        out.push_back(node.estimatedCount);
        const std::vector<int> below = counts(node.children);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

TEST(OutlineCounts, AFolderPhotoCountsInItsRootAndEveryFolderAboveIt)
{
    std::vector<AlbumOutlineNode> folders = {
        folderNode(QStringLiteral("root"), {}, QStringLiteral("Trip"), 30,
                   {folderNode(QStringLiteral("root"), QStringLiteral("day1"), QStringLiteral("day1"), 12,
                               {folderNode(QStringLiteral("root"), QStringLiteral("day1/beach"), QStringLiteral("beach"), 5)}),
                    folderNode(QStringLiteral("root"), QStringLiteral("day2"), QStringLiteral("day2"), 8)}),
        folderNode(QStringLiteral("other"), {}, QStringLiteral("Garden"), 4),
    };
    const sources::DedupAssetList left = {fileAt(QStringLiteral("day1/beach/a.jpg"), 1),
                                          fileAt(QStringLiteral("day1/b.jpg"), 2), fileAt(QStringLiteral("c.jpg"), 3)};
    const sources::DedupAssetList joined = {fileAt(QStringLiteral("day2/d.jpg"), 4)};
    EXPECT_TRUE(adjustOutlineCounts(folders, left, joined, QStringLiteral("root")));
    EXPECT_EQ(counts(folders), (std::vector<int>{28, 10, 4, 9, 4}));
    // Nothing left or joined changes nothing; no count goes below 0.
    EXPECT_FALSE(adjustOutlineCounts(folders, {}, {}, std::nullopt));
    std::vector<AlbumOutlineNode> empty = {folderNode(QStringLiteral("root"), {}, QStringLiteral("Trip"), 0)};
    EXPECT_FALSE(adjustOutlineCounts(empty, {fileAt(QStringLiteral("a.jpg"), 1)}, {}, std::nullopt));
    EXPECT_EQ(empty[0].estimatedCount, 0);
}

TEST(OutlineCounts, ALibraryPhotoCountsInTheNodeShownAndInAllPhotos)
{
    std::vector<AlbumOutlineNode> albums = {
        libraryNode(QStringLiteral("recents"), QStringLiteral("Recents"), Kind::recents, 12),
        libraryNode(QStringLiteral("all"), QStringLiteral("All Photos"), Kind::allPhotos, 40),
        libraryNode(QStringLiteral("f1"), QStringLiteral("Trips"), Kind::folder, 0,
                    {libraryNode(QStringLiteral("a1"), QStringLiteral("Rome"), Kind::userAlbum, 9)}),
    };
    const sources::DedupAssetList gone = {scopetest::photo("p1", 1.7e9), scopetest::photo("p2", 1.7e9 + 1)};
    EXPECT_TRUE(adjustOutlineCounts(albums, gone, {}, QStringLiteral("a1")));
    EXPECT_EQ(counts(albums), (std::vector<int>{12, 38, 0, 7}));
    // All Photos shown: counted once.
    EXPECT_TRUE(adjustOutlineCounts(albums, gone, {}, QStringLiteral("all")));
    EXPECT_EQ(counts(albums), (std::vector<int>{12, 36, 0, 7}));
    // Folder photos leave the library's counts alone.
    EXPECT_FALSE(adjustOutlineCounts(albums, {fileAt(QStringLiteral("a.jpg"), 1)}, {}, QStringLiteral("a1")));
}

} // namespace
} // namespace pq::session
