// Event clustering: cuts photos into events by place, time and scene, then
// bisects large events until every leaf is small enough to review.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/dedupableasset.h"

namespace pq::kit {

struct EventClusterOptions {
    double locationCoverageThreshold = 0.25;
    std::vector<double> locationRadiiMeters{125, 200, 350, 600, 900, 1200};
    double minTimeGap = 1800;
    double maxTimeGap = 14400;
    std::optional<std::int64_t> targetCount;
    std::int64_t maxLeafSize = 80;
    bool refineByScene = true;
    bool includeFaceCount = false;
    bool includeSceneLabels = false;
    double sceneDistanceMultiplier = 2.5;
    std::int64_t sceneMinMembers = 4;
    double sceneMinGap = 60;

    // Made once, on first use.
    static const EventClusterOptions& defaults();
    bool operator==(const EventClusterOptions&) const = default;
};

class AssetClusterNode {
public:
    AssetClusterNode() = default;
    // Sorts the assets into the canonical order; keeps the children as given.
    AssetClusterNode(AssetList assets, std::vector<AssetClusterNode> children);

    const AssetList& assets() const { return m_assets; }
    const std::vector<AssetClusterNode>& children() const { return m_children; }
    bool isLeaf() const { return m_children.empty(); }
    // 1970 when the node has no assets.
    Date startDate() const;
    Date endDate() const;
    // Pointers into this tree: valid while the tree lives.
    std::vector<const AssetClusterNode*> leaves() const;

    static AssetClusterNode build(const AssetList& assets, const EventClusterOptions& options);

private:
    struct SortedTag {};
    AssetClusterNode(SortedTag, AssetList sortedAssets, std::vector<AssetClusterNode> children);

    AssetList m_assets;
    std::vector<AssetClusterNode> m_children;

    friend class EventClusterBuilder;
};

// Folded face count of a photo: 0, 1, 2 (two to four faces) or 3 (five or more).
int faceCountBucket(const DedupableAsset& asset);

} // namespace pq::kit
