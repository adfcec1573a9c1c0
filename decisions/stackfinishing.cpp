/*
 * Turns a stack's recommendation into a rating for each member still undecided, leaving earlier
 * decisions untouched. Both predicates are called unchecked, so neither may be empty.
 */
#include "decisions/stackfinishing.h"

namespace pq::decisions {

bool staysWhenFinishing(const sources::DedupAsset& photo, bool favorite)
{
    return favorite || !photo.imageInfo();
}

std::vector<FinishingDecision> finishingDecisions(const sources::DedupAssetList& members,
                                                  const std::unordered_set<std::string>& recommendedURIs,
                                                  const std::function<bool(const std::string&)>& isDecided,
                                                  const std::function<bool(const sources::DedupAsset&)>& isFavorite)
{
    std::vector<FinishingDecision> decided;
    for (const auto& member : members) {
        const std::string& uri = member->uri();
        if (isDecided(uri))
            continue;
        // With members a, b, c, a recommended and b already decided, the result is a Keep and c
        // Reject; c is kept instead when it is a favourite or has no imageInfo().
        const bool stays = recommendedURIs.contains(uri) || staysWhenFinishing(*member, isFavorite(*member));
        decided.emplace_back(uri, stays ? Rating::Keep : Rating::Reject);
    }
    return decided;
}

} // namespace pq::decisions
