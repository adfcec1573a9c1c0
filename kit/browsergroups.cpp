/*
 * Turns an event tree's clusters into dated browser groups, newest end first, descending past each
 * level whose only child is itself split.
 */
#include "kit/browsergroups.h"

#include <algorithm>

namespace pq::kit {

const EventClusterOptions& browserClusterOptions()
{
    // Simultaneous first calls wait for this one initialisation, so callers on several threads
    // need no lock.
    static const EventClusterOptions options = [] {
        EventClusterOptions o;
        o.locationCoverageThreshold = 0.25;
        o.locationRadiiMeters = {125, 200, 350, 600, 900, 1200};
        o.minTimeGap = 1800;
        o.maxTimeGap = 14400;
        o.targetCount = std::nullopt;
        o.maxLeafSize = 120;
        o.refineByScene = false;
        o.includeFaceCount = false;
        o.includeSceneLabels = false;
        o.sceneDistanceMultiplier = 2.5;
        o.sceneMinMembers = 4;
        o.sceneMinGap = 60;
        return o;
    }();
    return options;
}

std::vector<BrowserAssetGroup> makeBrowserGroups(const std::vector<AssetClusterNode>& clusters,
                                                 const AssetList& assets)
{
    std::vector<BrowserAssetGroup> groups;
    if (clusters.empty()) {
        if (!assets.empty())
            groups.emplace_back(assets);
        return groups;
    }
    groups.reserve(clusters.size());
    for (const AssetClusterNode& cluster : clusters)
        groups.emplace_back(cluster.assets());
    std::stable_sort(groups.begin(), groups.end(),
                     [](const BrowserAssetGroup& a, const BrowserAssetGroup& b) { return a.endDate > b.endDate; });
    return groups;
}

std::vector<BrowserAssetGroup> makeRootBrowserGroups(const AssetClusterNode& tree)
{
    const AssetClusterNode* shown = &tree;
    // A root whose one child is split into A and B moves to that child, and A and B become the
    // groups. A lone leaf stops the loop and stays one group. shown points into tree and owns
    // nothing.
    while (shown->children().size() == 1 && !shown->children().front().isLeaf())
        shown = &shown->children().front();
    return makeBrowserGroups(shown->children(), shown->assets());
}

} // namespace pq::kit
