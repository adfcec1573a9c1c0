// A group's stacks restored from its cached form, without analysing it.
// All checks pass or nothing is restored: a partial match is never used.
#include <algorithm>
#include <unordered_set>

#include "kit/eventclustering.h"
#include "kit/textkey.h"
#include "storage/dedup/dedupcacheenvelope.h"

namespace pq::storage {

namespace {

// The photos of the keys, each once, in the order of their first key;
// nothing when a key does not resolve.
std::optional<kit::AssetList> resolve(const std::vector<std::string>& keys, const AssetsByIdentityKey& byKey)
{
    kit::AssetList photos;
    photos.reserve(keys.size());
    std::unordered_set<const kit::DedupableAsset*> seen;
    seen.reserve(keys.size());
    for (const auto& key : keys) {
        const sources::DedupAssetRef* photo = byKey.find(key);
        if (!photo)
            return std::nullopt;
        if (seen.insert(photo->get()).second)
            photos.push_back(*photo);
    }
    return photos;
}

} // namespace

std::optional<kit::ReviewPlan> DedupCacheEnvelope::restoreStacks(const CachedGroup& group,
                                                                 const sources::DedupAssetList& assets,
                                                                 const CloudIdentifierMap& cloudIdentifiers,
                                                                 const kit::PhotoMarks& marks)
{
    // The URIs of the current photos. Two objects with one uri cannot be
    // told apart by any key: such a group is analysed instead.
    std::unordered_set<std::string> currentUris;
    currentUris.reserve(assets.size());
    for (const auto& asset : assets) {
        if (!currentUris.insert(kit::composedText(asset->uri())).second)
            return std::nullopt;
    }

    const AssetsByIdentityKey byKey = assetsByIdentityKey(assets, cloudIdentifiers);

    // The same photos as when the group was cached: none added, none gone.
    if (group.memberIds.empty())
        return std::nullopt;
    const auto members = resolve(group.memberIds, byKey);
    if (!members || members->size() != currentUris.size())
        return std::nullopt;

    std::vector<kit::DuplicateStack> stacks;
    stacks.reserve(group.stacks.size());
    for (const auto& cached : group.stacks) {
        if (cached.memberIds.size() < 2 || cached.recommendedIds.empty())
            return std::nullopt;
        auto stackMembers = resolve(cached.memberIds, byKey);
        auto recommended = resolve(cached.recommendedIds, byKey);
        if (!stackMembers || !recommended)
            return std::nullopt;
        for (const auto& photo : *recommended) {
            if (std::find(stackMembers->begin(), stackMembers->end(), photo) == stackMembers->end())
                return std::nullopt;
        }
        const auto recoverable = static_cast<std::int64_t>(stackMembers->size())
                                 - static_cast<std::int64_t>(recommended->size());
        if (cached.recoverableCount != recoverable)
            return std::nullopt;
        const kit::DuplicateStackKind kind = toKitKind(cached.kind);
        // Cached before the keepers were chosen per orientation: a photo no
        // one compared with the keeper is not left to go.
        if (kind == kit::DuplicateStackKind::nearDuplicate)
            *recommended = kit::AssetCulling::withKeeperOfEachOrientation(
                *stackMembers, *recommended, kit::AssetCulling::defaultBurstTimeGap, marks);
        stacks.emplace_back(std::move(*stackMembers), std::move(*recommended), kind);
    }

    const kit::AssetList current = sources::toKitAssets(assets);
    std::vector<kit::ReviewCluster> clusters;
    clusters.emplace_back(current, std::move(stacks));
    return kit::ReviewPlan(std::move(clusters), kit::AssetClusterNode(current, {}));
}

} // namespace pq::storage
