// The root groups of the browser list: the clustering options the browser
// uses for smart groups, and the groups made from the clusters of a scope.
//
// Pure: keeps no state, changes nothing; runs on any thread (the root groups
// are built off the main thread). Assets are only read.
#pragma once

#include <vector>

#include "kit/browsergrouping.h"
#include "kit/eventclustering.h"

namespace pq::kit {

// The kit's defaults with larger leaves (120) and no scene refinement: a
// browser group may be a long event, and splitting it by scene costs the
// analysis records that the browser does not have yet. Made once, on first
// use, never changed.
const EventClusterOptions& browserClusterOptions();

// One group per cluster (only its assets are read), without a title of its
// own; no clusters make one group of all the assets, or none without assets.
// Latest end date first; equal end dates keep the clusters' order.
std::vector<BrowserAssetGroup> makeBrowserGroups(const std::vector<AssetClusterNode>& clusters,
                                                 const AssetList& assets);

// The groups a scope's root shows: its event tree's children, made as above.
// An event too large for one group sits split as the only child of a root
// with the same photos: its parts are shown instead (and theirs, while the
// only part is split again), since one group of every photo is none of the
// groups the scan analyses and could only be opened to itself.
std::vector<BrowserAssetGroup> makeRootBrowserGroups(const AssetClusterNode& tree);

} // namespace pq::kit
