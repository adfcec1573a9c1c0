// Finishing a stack: accepting its recommendation for the photos still
// undecided. The review (Return, the auto-advance) and
// `pelloquintar-cli commit --reject-non-keepers` decide by this one rule, so
// the window and the command line never send away different photos of one
// stack.
//
// Threads: pure, any thread.
#pragma once

#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "decisions/rating.h"
#include "sources/contracts/dedupasset.h"

namespace pq::decisions {

using FinishingDecision = std::pair<std::string, Rating>;

// One decision per member that `isDecided` does not name, in `members`
// order. A recommended photo stays; so does a favourite (as `isFavorite`
// says: the decisions' flags), and one without a record: nothing could be
// decoded from it, no one has seen it, so it is never put forward to go.
// Every other photo is rejected.
std::vector<FinishingDecision> finishingDecisions(const sources::DedupAssetList& members,
                                                  const std::unordered_set<std::string>& recommendedURIs,
                                                  const std::function<bool(const std::string&)>& isDecided,
                                                  const std::function<bool(const sources::DedupAsset&)>& isFavorite);

// Whether finishing keeps this photo whatever the recommendation: a
// favourite, or one without a record.
bool staysWhenFinishing(const sources::DedupAsset& photo, bool favorite);

} // namespace pq::decisions
