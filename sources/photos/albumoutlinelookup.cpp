/*
 * Answers two questions about a tree of outline nodes, one by recursion and one by a switch on the
 * node's kind. The search hands back a pointer into the caller's own vectors, so it holds only
 * while that tree lives unchanged, whereas the scope is built as a value of its own.
 */
#include "sources/photos/albumoutlinelookup.h"

namespace pq::sources {

const AlbumOutlineNode* findAlbumOutlineNode(const QString& id, const std::vector<AlbumOutlineNode>& nodes)
{
    for (const auto& node : nodes) {
        if (node.id == id)
            return &node;
        if (const auto* found = findAlbumOutlineNode(id, node.children))
            return found;
    }
    return nullptr;
}

std::optional<PhotoLibraryScope> albumOutlineNodeScope(const AlbumOutlineNode& node)
{
    switch (node.kind) {
    case AlbumOutlineNode::Kind::recents:
        return PhotoLibraryScope::recents();
    case AlbumOutlineNode::Kind::allPhotos:
        return PhotoLibraryScope::allPhotos();
    case AlbumOutlineNode::Kind::folder:
        return std::nullopt;
    case AlbumOutlineNode::Kind::userAlbum:
    case AlbumOutlineNode::Kind::smartAlbum:
        return PhotoLibraryScope::album(node.id, node.title);
    case AlbumOutlineNode::Kind::localFolder:
        if (!node.folderRootId)
            return std::nullopt;
        return PhotoLibraryScope::folder(*node.folderRootId, node.folderRelativePath.value_or(QString()), node.title);
    }
    // Each case above returns, so this is reached only by a kind without a case.
    return std::nullopt;
}

} // namespace pq::sources
