// The questions the browser asks of a sidebar tree: the node of an id, and
// the scope that selecting a node shows.
#pragma once

#include <optional>
#include <vector>

#include "sources/contracts/albumoutlinenode.h"
#include "sources/contracts/photolibraryscope.h"

namespace pq::sources {

// The first node with the id, a node before its children and its children
// before its later siblings.
const AlbumOutlineNode* findAlbumOutlineNode(const QString& id, const std::vector<AlbumOutlineNode>& nodes);

// None for a library folder, and for a local folder node without its root.
std::optional<PhotoLibraryScope> albumOutlineNodeScope(const AlbumOutlineNode& node);

} // namespace pq::sources
