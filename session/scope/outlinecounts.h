// The sidebar's counts after photos left the scope or joined it, in the
// turn the list shows the change: a folder's photo counts in its root and in
// every folder above it, a photo of the library in the node shown and in
// All Photos. The outline the source reads next (the change's own refresh)
// has the same counts; until then these stand in.
//
// Pure: values in, values out.
#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "sources/contracts/albumoutlinenode.h"
#include "sources/contracts/dedupasset.h"

namespace pq::session {

// The outline with the counts of the nodes holding `left` lowered and of
// those holding `joined` raised (never below 0); whether any count changed.
bool adjustOutlineCounts(std::vector<sources::AlbumOutlineNode>& outline, const sources::DedupAssetList& left,
                         const sources::DedupAssetList& joined, const std::optional<QString>& shownNodeID);

} // namespace pq::session
