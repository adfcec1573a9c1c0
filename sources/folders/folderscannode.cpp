/*
 * Answers questions about a walked tree by recursion from the node it is given: its files, their
 * number, the files left out, and the outline built from it. The counts and lists cover the node
 * and everything below it.
 */
#include "sources/folders/folderscannode.h"

namespace pq::sources {

namespace {

// A folder's own files come before those of its children, and children keep their order.
void collect(const FolderScanNode& node, std::vector<FolderAssetRef>& out)
{
    out.insert(out.end(), node.assets.begin(), node.assets.end());
    for (const auto& child : node.children)
        collect(child, out);
}

} // namespace

std::vector<FolderAssetRef> allAssets(const FolderScanNode& node)
{
    std::vector<FolderAssetRef> out;
    out.reserve(assetCount(node));
    collect(node, out);
    return out;
}

std::size_t assetCount(const FolderScanNode& node)
{
    std::size_t count = node.assets.size();
    for (const auto& child : node.children)
        count += assetCount(child);
    return count;
}

// These names are also part of leftOutFileCount(), so adding the two results would count them
// twice.
std::size_t unrepresentableNameCount(const FolderScanNode& node)
{
    std::size_t count = node.unrepresentableNames;
    for (const auto& child : node.children)
        count += unrepresentableNameCount(child);
    return count;
}

std::size_t leftOutFileCount(const FolderScanNode& node)
{
    std::size_t count = node.unrepresentableNames + node.unreadableFiles;
    for (const auto& child : node.children)
        count += leftOutFileCount(child);
    return count;
}

std::vector<FolderAssetRef> assets(const FolderScanNode& root, const QString& relativePath)
{
    if (root.relativePath == relativePath)
        return allAssets(root);
    for (const auto& child : root.children) {
        auto found = assets(child, relativePath);
        // An empty result means either no match or a matching folder without files; the path test
        // ends the search in the second case. For an empty match deeper down the search goes on
        // through the siblings.
        if (!found.empty() || child.relativePath == relativePath)
            return found;
    }
    return {};
}

AlbumOutlineNode outlineNode(const FolderScanNode& node, const QString& rootId)
{
    AlbumOutlineNode outline;
    // With root id r and path 2023/Rome the id is r/2023/Rome; the root itself, whose path is
    // empty, is just r.
    outline.id = node.relativePath.isEmpty() ? rootId : rootId + u'/' + node.relativePath;
    outline.title = node.title;
    outline.estimatedCount = int(assetCount(node));
    outline.leftOutCount = int(leftOutFileCount(node));
    outline.kind = AlbumOutlineNode::Kind::localFolder;
    outline.children.reserve(node.children.size());
    for (const auto& child : node.children)
        outline.children.push_back(outlineNode(child, rootId));
    outline.folderRootId = rootId;
    outline.folderRelativePath = node.relativePath;
    return outline;
}

} // namespace pq::sources
