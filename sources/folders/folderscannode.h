// One folder of a walked folder root: its image assets and the subfolders
// that hold images somewhere below them, and the views of such a tree that
// the folder source needs (all assets, a subfolder's assets, counts, the
// sidebar outline). Plain values; the assets are shared by reference.
#pragma once

#include <memory>
#include <vector>

#include <QString>

#include "sources/contracts/albumoutlinenode.h"
#include "sources/contracts/folderdedupasset.h"

namespace pq::sources {

using FolderAssetRef = std::shared_ptr<FolderDedupAsset>;

struct FolderScanNode {
    // "" for the root, else the folder names below it joined by "/".
    QString relativePath;
    // The folder's own name (the root's too).
    QString title;
    // Image files right in this folder, in name order.
    std::vector<FolderAssetRef> assets;
    // Subfolders with at least one asset below them, in name order.
    std::vector<FolderScanNode> children;
    // Image files and folders the walk left out here because their names
    // cannot be represented (isRepresentableName), with those of subfolders
    // that were dropped for holding no image.
    std::size_t unrepresentableNames = 0;
    // Files named as images that do not read as one (empty, cut short before
    // their pixel size, something else under an image's name), here and in
    // subfolders that were dropped for holding no image.
    std::size_t unreadableFiles = 0;
};

// The node's own assets, then each child's, depth first.
std::vector<FolderAssetRef> allAssets(const FolderScanNode& node);
std::size_t assetCount(const FolderScanNode& node);
// All names the walk of the node and its subfolders left out.
std::size_t unrepresentableNameCount(const FolderScanNode& node);
// All files the walk of the node and its subfolders left out: unreadable
// ones and those whose names cannot be represented.
std::size_t leftOutFileCount(const FolderScanNode& node);
// All assets of the node with that relative path and below it; empty when
// the tree has no such node.
std::vector<FolderAssetRef> assets(const FolderScanNode& root, const QString& relativePath);
// The sidebar node: id "<rootId>" for the root, "<rootId>/<relative path>"
// below it; its left-out count is leftOutFileCount().
AlbumOutlineNode outlineNode(const FolderScanNode& node, const QString& rootId);

} // namespace pq::sources
