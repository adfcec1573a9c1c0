// The rule by which a stack whose photos are all rated is decided: every
// photo kept is a keep-all; the recommended photos kept and exactly the
// others rejected is the accepted recommendation; anything else keeps the
// keepers. A rejected photo that is a favourite (as the decisions' flags
// say) still counts as a keeper.
//
// Threads: pure, any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "decisions/rating.h"
#include "decisions/stackdecision.h"
#include "sources/contracts/dedupasset.h"

namespace pq::decisions {

using StackRatings = std::unordered_map<std::string, Rating>;

// Kept or favourite, or rejected while a favourite.
bool isKeeper(Rating rating, bool favorite);
// Whether a member is a favourite; none: nobody is.
using FavoriteTest = std::function<bool(const sources::DedupAsset&)>;

// Nothing while a member is unrated, or when nothing is rated at all.
// `members` in review order, which a custom keep's list follows;
// `recommended` are the stack's recommended keepers, matched to the
// members by identity.
std::optional<StackDecision> stackOutcome(const sources::DedupAssetList& members,
                                          const sources::DedupAssetList& recommended, const StackRatings& ratings,
                                          const FavoriteTest& isFavorite = nullptr);

} // namespace pq::decisions
