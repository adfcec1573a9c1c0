// What can be kept of statistics text that does not decode as a whole: a
// file cut short, a byte gone wrong, a part nested beyond reason. The values
// of a top-level array that stand whole before the damage are read one by
// one; a value cut by the damage, and everything after it, are lost.
//
// Threads: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/date.h"
#include "stats/cleanupevent.h"
#include "stats/cleanupstatsenvelope.h"

namespace pq::stats {

// The texts of the whole values of the array under `key` in the root
// object, in order, up to the damage. Values under other keys are passed
// over unread; none when the root is not an object or holds no such array
// before the damage.
std::optional<std::vector<std::string_view>> wholeArrayValues(std::string_view text, std::string_view key);

// What stood whole in a damaged "cleanup-stats.json".
struct CleanupStatsSalvage {
    std::vector<CleanupEvent> events;
    std::optional<std::string> contributorId;
    std::optional<kit::Date> createdAt;
    std::optional<kit::Date> resetAt;
};

// None when no event array can be found (the text is no statistics file).
std::optional<CleanupStatsSalvage> salvageCleanupStats(std::string_view text);

// The salvaged statistics as an envelope to merge with `base` (this
// machine's): its history where the text kept it, else `base`'s; not shared
// and nothing pending (the machine that wrote them shares its own events).
CleanupStatsEnvelope salvagedEnvelope(const CleanupStatsSalvage& salvage, const CleanupStatsEnvelope& base);

} // namespace pq::stats
