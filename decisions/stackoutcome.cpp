/*
 * Turns the ratings of a stack's members into one decision, or into none while a member is still
 * unrated. A single pass over the members gathers the keepers and notes rejections; the sets of
 * URIs built from it are then compared, first for a keep-all, then against the recommendation,
 * with the custom keep as what remains.
 */
#include "decisions/stackoutcome.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace pq::decisions {

bool isKeeper(Rating rating, bool favorite)
{
    return isKept(rating) || favorite;
}

std::optional<StackDecision> stackOutcome(const sources::DedupAssetList& members,
                                          const sources::DedupAssetList& recommended, const StackRatings& ratings,
                                          const FavoriteTest& isFavorite)
{
    if (ratings.empty())
        return std::nullopt;
    bool anyRejected = false;
    std::vector<std::string> keepers;
    std::unordered_set<std::string> keep;
    std::unordered_set<std::string> all;
    for (const auto& member : members) {
        const auto it = ratings.find(member->uri());
        if (it == ratings.end())
            return std::nullopt;
        // A rejected favourite is a keeper too, so the sets alone would show a full keep; this
        // flag is what rules out keep-all then.
        anyRejected = anyRejected || it->second == Rating::Reject;
        all.insert(member->uri());
        // An empty isFavorite must not be called, as std::function would throw. The set insert
        // lets a repeated URI into the list once, at its first place.
        if (isKeeper(it->second, isFavorite && isFavorite(*member)) && keep.insert(member->uri()).second)
            keepers.push_back(member->uri());
    }
    if (keep == all && !anyRejected)
        return StackDecision::keepAll();

    std::unordered_set<const sources::DedupAsset*> recommendedPhotos;
    std::unordered_set<std::string> recommendedURIs;
    for (const auto& asset : recommended) {
        recommendedPhotos.insert(asset.get());
        recommendedURIs.insert(asset->uri());
    }
    std::unordered_set<std::string> going;
    std::unordered_set<std::string> notRecommended;
    for (const auto& member : members) {
        if (!keep.contains(member->uri()))
            going.insert(member->uri());
        if (!recommendedPhotos.contains(member.get()))
            notRecommended.insert(member->uri());
    }
    const bool recommendedKept = std::all_of(recommendedURIs.begin(), recommendedURIs.end(),
                                             [&](const std::string& uri) { return keep.contains(uri); });
    // With members A, B, C and A recommended, rejecting B and C makes both sets {B, C}, and A is
    // kept: accepted. If B is a favourite, only C is going, so the result is a custom keep of A
    // and B.
    if (going == notRecommended && recommendedKept)
        return StackDecision::acceptedRecommended();
    return StackDecision::customKeep(std::move(keepers));
}

} // namespace pq::decisions
