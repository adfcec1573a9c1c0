// The decision of one stack with what is needed to apply it: the members
// (shared asset records), the recommended keepers and the identities by
// which the decision is persisted. Filed under the stack key of its members.
//
// Threads: a value; the asset records it refers to are shared and belong to
// the main thread.
#pragma once

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "decisions/decisionidentity.h"
#include "decisions/stackdecision.h"
#include "kit/date.h"
#include "sources/contracts/dedupasset.h"

namespace pq::decisions {

struct StackDecisionRecord {
    StackDecision decision;
    // In the stack's order.
    sources::DedupAssetList members;
    std::unordered_set<std::string> recommendedURIs;
    // One per member, in member order.
    std::vector<DecisionIdentity> memberIdentities;
    std::vector<DecisionIdentity> recommendedIdentities;
    kit::Date updatedAt;
    std::string updatedByDeviceId;

    // The members the decision rejects, in member order. Nobody for pending,
    // skipped and keepAll; a favourite (as `isFavorite` says: the
    // decisions') never.
    sources::DedupAssetList
    rejectedMembers(const std::function<bool(const sources::DedupAsset&)>& isFavorite = nullptr) const;
};

// The uris sorted by code points and joined with "|"; a repeated uri stays
// repeated; empty for no uris.
std::string stackKeyOfURIs(std::vector<std::string> uris);
// The stack key of the members' uris.
std::string stackKey(const sources::DedupAssetList& members);

} // namespace pq::decisions
