// Duplicate stacks, review clusters and review plans.
#include "kit/reviewplan.h"

#include <algorithm>
#include <unordered_set>

namespace pq::kit {

std::string_view rawValue(DuplicateStackKind kind)
{
    switch (kind) {
    case DuplicateStackKind::burstIdentifier: return "burstIdentifier";
    case DuplicateStackKind::nearDuplicate: return "nearDuplicate";
    case DuplicateStackKind::singleton: return "singleton";
    case DuplicateStackKind::isolatedEvent: return "isolatedEvent";
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    return {};
}

// Compares against rawValue for each kind, so both directions share one set of strings. A new kind
// must also join this list, or its stored text reads back as none. The match is exact, including
// case.
std::optional<DuplicateStackKind> duplicateStackKindFromRaw(std::string_view raw)
{
    for (auto kind : {DuplicateStackKind::burstIdentifier, DuplicateStackKind::nearDuplicate,
                      DuplicateStackKind::singleton, DuplicateStackKind::isolatedEvent}) {
        if (raw == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

DuplicateStack::DuplicateStack(AssetList members, AssetList recommended, DuplicateStackKind kind)
    : m_members(std::move(members))
    , m_recommended(std::move(recommended))
    , m_kind(kind)
{
    AssetCulling::sortByDate(m_members);
}

std::optional<DuplicateStack> DuplicateStack::manual(const AssetList& assets, const PhotoMarks& marks)
{
    if (assets.size() < 2)
        return std::nullopt;
    // The picks are made from the sorted members in a statement of their own, before the members
    // are moved into the stack.
    AssetList members = AssetCulling::sortedByDate(assets);
    AssetList recommended = AssetCulling::coverPicks(members, marks);
    return DuplicateStack(std::move(members), std::move(recommended), DuplicateStackKind::nearDuplicate);
}

std::int64_t DuplicateStack::recoverableCount() const
{
    // Signed arithmetic, because the constructor does not check `recommended` against the members:
    // 2 members with 3 recommended would wrap around in size_t, but here give -1 and then 0.
    const auto count = static_cast<std::int64_t>(m_members.size()) - static_cast<std::int64_t>(m_recommended.size());
    return std::max<std::int64_t>(count, 0);
}

ReviewCluster::ReviewCluster(AssetList assets, std::vector<DuplicateStack> stacks)
    : m_assets(std::move(assets))
    , m_stacks(std::move(stacks))
{
    // startDate() reads the front asset as the earliest, so it depends on this sort.
    AssetCulling::sortByDate(m_assets);
    // More recoverable photos first, then the older first member; a stack
    // without members counts as oldest.
    std::stable_sort(m_stacks.begin(), m_stacks.end(), [](const DuplicateStack& a, const DuplicateStack& b) {
        const auto ra = a.recoverableCount();
        const auto rb = b.recoverableCount();
        if (ra != rb)
            return ra > rb;
        // Keeps front() away from an empty list. Two empty stacks compare as equal, which the sort
        // needs for a valid ordering.
        if (a.members().empty() || b.members().empty())
            return a.members().empty() && !b.members().empty();
        return a.members().front()->creationDate() < b.members().front()->creationDate();
    });
}

std::int64_t ReviewCluster::recoverableCount() const
{
    std::int64_t sum = 0;
    for (const auto& s : m_stacks)
        sum += s.recoverableCount();
    return sum;
}

// A cluster without assets reports the epoch, so among clusters with equal counts it comes before
// those dated later.
Date ReviewCluster::startDate() const
{
    return m_assets.empty() ? Date::epoch() : m_assets.front()->creationDate();
}

const ReviewPlanOptions& ReviewPlanOptions::defaults()
{
    static const ReviewPlanOptions options;
    return options;
}

StackingParameters ReviewPlanOptions::stackingParameters() const
{
    // The values are matched by position, so their order must follow the fields of
    // StackingParameters. All eight are doubles, and two swapped ones would still compile.
    return StackingParameters{burstTimeGap,
                              burstLooseTimeGap,
                              burstSimilarityThreshold,
                              burstIsolatedTimeGap,
                              burstIsolationNeighborGap,
                              burstPreviousContinuationGap,
                              burstPreviousContinuationThreshold,
                              burstHeadDriftSlack};
}

ReviewPlan::ReviewPlan(std::vector<ReviewCluster> clusters, AssetClusterNode clusterTree)
    : m_clusters(std::move(clusters))
    , m_clusterTree(std::move(clusterTree))
{
    // More recoverable photos first, then the earlier start; clusters equal in both keep the order
    // in which they were passed.
    std::stable_sort(m_clusters.begin(), m_clusters.end(), [](const ReviewCluster& a, const ReviewCluster& b) {
        const auto ra = a.recoverableCount();
        const auto rb = b.recoverableCount();
        if (ra != rb)
            return ra > rb;
        return a.startDate() < b.startDate();
    });
}

std::int64_t ReviewPlan::recoverableCount() const
{
    std::int64_t sum = 0;
    for (const auto& c : m_clusters)
        sum += c.recoverableCount();
    return sum;
}

// Copies the stacks cluster by cluster, so the result is not sorted as a whole: clusters with
// recoverable counts (2, 1) and (2) give 2, 1, 2.
std::vector<DuplicateStack> ReviewPlan::allStacks() const
{
    std::vector<DuplicateStack> stacks;
    for (const auto& c : m_clusters)
        stacks.insert(stacks.end(), c.stacks().begin(), c.stacks().end());
    return stacks;
}

namespace {

// Turns the assets of one leaf into a cluster. Groups of two or more become burst or
// near-duplicate stacks, while single photos show up only through an isolated event or, if the
// options ask for it, as singletons.
ReviewCluster clusterOf(const AssetList& assets, const ReviewPlanOptions& options, const PhotoMarks& marks)
{
    const StackingParameters parameters = options.stackingParameters();
    const auto groups = AssetCulling::buildStacks(assets, parameters);
    // Must use the same parameters as buildStacks: both then chain the photos alike, and a photo
    // in an event is always a group of one above. Otherwise a photo could land in a stack and in
    // an event.
    const auto events =
        options.includeIsolatedEvents ? AssetCulling::isolatedEvents(assets, parameters) : std::vector<AssetList>{};

    std::unordered_set<const DedupableAsset*> inEvent;
    for (const auto& event : events) {
        for (const auto& a : event)
            inEvent.insert(a.get());
    }

    std::vector<DuplicateStack> stacks;
    for (const auto& group : groups) {
        // A burst identifier carried by just one photo also ends here, so it makes a singleton and
        // not a burst stack.
        if (group.size() == 1) {
            // Passing the group as its own recommendation makes the recoverable count 0. Photos of
            // an event are left out, since the event already offers them.
            if (options.includeSingletons && !inEvent.contains(group.front().get()))
                stacks.emplace_back(group, group, DuplicateStackKind::singleton);
            continue;
        }
        // buildStacks never mixes photos with and without an identifier in one group, so a single
        // hit speaks for the whole group.
        const bool burst =
            std::any_of(group.begin(), group.end(), [](const AssetRef& a) { return a->burstIdentifier().has_value(); });
        if (burst)
            stacks.emplace_back(group, AssetCulling::coverPicks(group, marks), DuplicateStackKind::burstIdentifier);
        else
            stacks.emplace_back(group, AssetCulling::chainedCoverPicks(group, options.burstTimeGap, marks),
                                DuplicateStackKind::nearDuplicate);
    }
    // Offered photo by photo, nothing proposed for removal.
    for (const auto& event : events)
        stacks.emplace_back(event, event, DuplicateStackKind::isolatedEvent);

    return ReviewCluster(assets, std::move(stacks));
}

} // namespace

ReviewPlan ReviewPlan::make(const AssetList& assets, const ReviewPlanOptions& options, const PhotoMarks& marks)
{
    AssetClusterNode tree = AssetClusterNode::build(assets, options.clusterOptions);
    std::vector<ReviewCluster> clusters;
    // The leaves are reached by pointer, so the tree may be moved into the plan only after this
    // loop. Each cluster holds its own asset list and does not need the tree later.
    for (const AssetClusterNode* leaf : tree.leaves())
        clusters.push_back(clusterOf(leaf->assets(), options, marks));
    return ReviewPlan(std::move(clusters), std::move(tree));
}

namespace AssetCulling {

// Matches by object identity, not by uri: a second object for the same photo is not excluded. The
// order of `assets` is kept.
AssetList assets(const AssetList& assets, const AssetList& excluding)
{
    if (excluding.empty())
        return assets;
    std::unordered_set<const DedupableAsset*> excluded;
    for (const auto& a : excluding)
        excluded.insert(a.get());
    AssetList out;
    out.reserve(assets.size());
    for (const auto& a : assets) {
        if (!excluded.contains(a.get()))
            out.push_back(a);
    }
    return out;
}

} // namespace AssetCulling

} // namespace pq::kit
