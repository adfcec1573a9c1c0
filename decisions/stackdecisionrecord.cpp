/*
 * Works out which members a stack's decision sends away, and builds the key of a stack. Rejection
 * gathers the kept uris by the decision's kind, then passes over the members once, leaving out the
 * kept ones.
 */
#include "decisions/stackdecisionrecord.h"

#include <algorithm>

#include "kit/textkey.h"

namespace pq::decisions {

sources::DedupAssetList
StackDecisionRecord::rejectedMembers(const std::function<bool(const sources::DedupAsset&)>& isFavorite) const
{
    sources::DedupAssetList rejected;
    std::unordered_set<std::string> kept;
    switch (decision.kind) {
    case StackDecision::Kind::pending:
    case StackDecision::Kind::skipped:
    case StackDecision::Kind::keepAll:
        return rejected;
    case StackDecision::Kind::acceptedRecommended:
        // For members a, b, c with only a recommended, b and c are rejected; with nothing
        // recommended, every member that is not a favourite is.
        for (const auto& uri : recommendedURIs)
            kept.insert(kit::composedText(uri));
        break;
    case StackDecision::Kind::customKeep:
        for (const auto& uri : decision.uris)
            kept.insert(kit::composedText(uri));
        break;
    }
    for (const auto& member : members) {
        // Both sides of the lookup use composedText(), or a kept photo could miss its entry and be
        // rejected. Without isFavorite no member is spared as a favourite.
        if (!member || kept.contains(kit::composedText(member->uri())) || (isFavorite && isFavorite(*member)))
            continue;
        rejected.push_back(member);
    }
    return rejected;
}

std::string stackKeyOfURIs(std::vector<std::string> uris)
{
    // Sorting the by-value copy makes the key independent of member order: {b, a} and {a, b} both
    // give "a|b".
    std::sort(uris.begin(), uris.end(), [](const std::string& a, const std::string& b) { return kit::textLess(a, b); });
    std::string key;
    for (std::size_t i = 0; i < uris.size(); ++i) {
        if (i > 0)
            key += '|';
        key += uris[i];
    }
    return key;
}

std::string stackKey(const sources::DedupAssetList& members)
{
    std::vector<std::string> uris;
    uris.reserve(members.size());
    for (const auto& member : members)
        uris.push_back(member->uri());
    return stackKeyOfURIs(std::move(uris));
}

} // namespace pq::decisions
