// Burst and near-duplicate stacking, isolated events and the keeper choice.
// Pure functions over assets; they run on the caller's thread.
#pragma once

#include "kit/dedupableasset.h"

namespace pq::kit {

// The eight tuning values of the stacking, in the order the operations take
// them.
struct StackingParameters {
    double timeGap;
    double looseTimeGap;
    double similarityThreshold;
    double isolatedTimeGap;
    double isolationNeighborGap;
    double previousContinuationGap;
    double previousContinuationThreshold;
    double headDriftSlack;

    static StackingParameters defaults();
};

namespace AssetCulling {

inline constexpr double defaultBurstTimeGap = 12;
inline constexpr double defaultBurstLooseTimeGap = 4;
inline constexpr double defaultBurstSimilarityThreshold = 0.56;
inline constexpr double defaultBurstIsolatedTimeGap = 90;
inline constexpr double defaultBurstIsolationNeighborGap = 120;
inline constexpr double defaultBurstPreviousContinuationGap = 8;
inline constexpr double defaultBurstPreviousContinuationThreshold = 0.4;
inline constexpr double defaultBurstHeadDriftSlack = 0.08;

// Every asset in exactly one group (groups of one included), groups ordered
// by their first member in the canonical order.
std::vector<AssetList> buildStacks(const AssetList& assets, const StackingParameters& parameters);

// The photo of a group that joined it without being compared with anything:
// the first of its orientation, let in for being within `timeGap` of a group
// of the other orientation alone. Null when every photo was compared. The
// group is one the stacking chained (no burst identifier).
AssetRef uncomparedJoin(const AssetList& group, double timeGap);

// Runs of two or more photos without a burst identifier in which no two
// photos stack, in chronological order.
std::vector<AssetList> isolatedEvents(const AssetList& assets, const StackingParameters& parameters);

// One photo of the list by the keeper ladder, a favourite of `marks` first;
// nullptr for an empty list.
AssetRef pickKeeper(const AssetList& assets, const PhotoMarks& marks = {});

// The recommended keepers of a stack: one, or two when a wide picture is not
// the first choice, in canonical order; fewer than two members come back as
// they are. A photo `marks` hides is not picked while another is left.
AssetList coverPicks(const AssetList& members, const PhotoMarks& marks = {});

// The recommended keepers of a group the stacking chained: its cover picks,
// or, when a photo joined it without a comparison (uncomparedJoin), the
// cover picks of each orientation, so that nothing no one compared with a
// keeper is put forward to go. Canonical order.
AssetList chainedCoverPicks(const AssetList& group, double timeGap, const PhotoMarks& marks = {});

// Recommended keepers read back from a store, made before the keepers were
// chosen per orientation: the cover picks of an orientation left without a
// keeper are added. Unchanged for a group whose photos were all compared.
AssetList withKeeperOfEachOrientation(const AssetList& members, const AssetList& recommended, double timeGap,
                                     const PhotoMarks& marks = {});

// The assets of the first list that are not, by identity, in the second.
AssetList assets(const AssetList& assets, const AssetList& excluding);

} // namespace AssetCulling

} // namespace pq::kit
