// Sidebar rows for the window's tests: library rows and folder roots with
// subfolders.
#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "sources/contracts/albumoutlinenode.h"

namespace pq::session::scopetest {

inline sources::AlbumOutlineNode libraryNode(const QString& id, const QString& title, sources::AlbumOutlineNode::Kind kind,
                                             int count = 0, std::vector<sources::AlbumOutlineNode> children = {})
{
    sources::AlbumOutlineNode node;
    node.id = id;
    node.title = title;
    node.kind = kind;
    node.estimatedCount = count;
    node.children = std::move(children);
    return node;
}

// A folder root (empty relative path) or a subfolder of the root.
inline sources::AlbumOutlineNode folderNode(const QString& rootId, const QString& relativePath, const QString& title,
                                            int count = 0, std::vector<sources::AlbumOutlineNode> children = {})
{
    sources::AlbumOutlineNode node;
    node.id = relativePath.isEmpty() ? rootId : rootId + QLatin1Char('/') + relativePath;
    node.title = title;
    node.kind = sources::AlbumOutlineNode::Kind::localFolder;
    node.estimatedCount = count;
    node.children = std::move(children);
    node.folderRootId = rootId;
    node.folderRelativePath = relativePath;
    return node;
}

} // namespace pq::session::scopetest
