// The rule by which a stack whose photos are all rated is decided: every
// photo kept is a keep-all; the recommended photos kept and exactly the
// others rejected is the accepted recommendation; anything else keeps the
// keepers. A rejected photo whose record says favourite still counts as a
// keeper.
//
// Threads: pure, any thread.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "decisions/rating.h"
#include "decisions/stackdecision.h"
#include "sources/contracts/dedupasset.h"

namespace pq::decisions {

using StackRatings = std::unordered_map<std::string, Rating>;

// Kept or favourite, or rejected while its record says favourite.
bool isKeeper(const sources::DedupAsset& member, Rating rating);

// Nothing while a member is unrated, or when nothing is rated at all.
// `members` in review order, which a custom keep's list follows;
// `recommended` are the stack's recommended keepers, matched to the
// members by identity.
std::optional<StackDecision> stackOutcome(const sources::DedupAssetList& members,
                                          const sources::DedupAssetList& recommended, const StackRatings& ratings);

} // namespace pq::decisions
