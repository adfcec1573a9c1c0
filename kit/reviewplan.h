// Review plans: the stacks of each leaf event of a group with their
// recommended keepers and the count of photos a review could remove.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/assetculling.h"
#include "kit/eventclustering.h"

namespace pq::kit {

enum class DuplicateStackKind { burstIdentifier, nearDuplicate, singleton, isolatedEvent };

// Stored raw strings equal the case names.
std::string_view rawValue(DuplicateStackKind kind);
std::optional<DuplicateStackKind> duplicateStackKindFromRaw(std::string_view raw);

class DuplicateStack {
public:
    // Orders the members canonically; keeps recommended and kind as given.
    DuplicateStack(AssetList members, AssetList recommended, DuplicateStackKind kind);

    // A near-duplicate stack for review of the member photos of a browser row
    // that has no analysed stack: members by capture date (equal dates by
    // uri), the cover picks recommended. Nothing for fewer than two.
    static std::optional<DuplicateStack> manual(const AssetList& assets, const PhotoMarks& marks = {});

    const AssetList& members() const { return m_members; }
    const AssetList& recommended() const { return m_recommended; }
    DuplicateStackKind kind() const { return m_kind; }
    // Members minus recommended, never below 0.
    std::int64_t recoverableCount() const;

private:
    AssetList m_members;
    AssetList m_recommended;
    DuplicateStackKind m_kind;
};

class ReviewCluster {
public:
    // Orders the assets canonically and the stacks in stack order.
    ReviewCluster(AssetList assets, std::vector<DuplicateStack> stacks);

    const AssetList& assets() const { return m_assets; }
    const std::vector<DuplicateStack>& stacks() const { return m_stacks; }
    std::int64_t recoverableCount() const;
    Date startDate() const;

private:
    AssetList m_assets;
    std::vector<DuplicateStack> m_stacks;
};

struct ReviewPlanOptions {
    EventClusterOptions clusterOptions = EventClusterOptions::defaults();
    double burstTimeGap = AssetCulling::defaultBurstTimeGap;
    double burstLooseTimeGap = AssetCulling::defaultBurstLooseTimeGap;
    double burstSimilarityThreshold = AssetCulling::defaultBurstSimilarityThreshold;
    double burstIsolatedTimeGap = AssetCulling::defaultBurstIsolatedTimeGap;
    double burstIsolationNeighborGap = AssetCulling::defaultBurstIsolationNeighborGap;
    double burstPreviousContinuationGap = AssetCulling::defaultBurstPreviousContinuationGap;
    double burstPreviousContinuationThreshold = AssetCulling::defaultBurstPreviousContinuationThreshold;
    double burstHeadDriftSlack = AssetCulling::defaultBurstHeadDriftSlack;
    bool includeSingletons = false;
    bool includeIsolatedEvents = true;

    static const ReviewPlanOptions& defaults();
    StackingParameters stackingParameters() const;
    bool operator==(const ReviewPlanOptions&) const = default;
};

class ReviewPlan {
public:
    // Orders the clusters in cluster order; keeps the tree.
    ReviewPlan(std::vector<ReviewCluster> clusters, AssetClusterNode clusterTree);

    const std::vector<ReviewCluster>& clusters() const { return m_clusters; }
    const AssetClusterNode& clusterTree() const { return m_clusterTree; }
    std::int64_t recoverableCount() const;
    std::vector<DuplicateStack> allStacks() const;

    // `marks`: the review's marks of the photos, which the keepers follow.
    static ReviewPlan make(const AssetList& assets, const ReviewPlanOptions& options, const PhotoMarks& marks = {});

private:
    std::vector<ReviewCluster> m_clusters;
    AssetClusterNode m_clusterTree;
};

} // namespace pq::kit
