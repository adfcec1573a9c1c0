// The whole of "cleanup-stats.json": who the statistics belong to, whether
// the user shares them, every event and the ids still waiting for upload;
// and the merge of two copies of it (this machine's and the cloud copy that
// another of the user's machines may have written).
//
// A reset is stamped (resetAt): the fresh history remembers when it began,
// and a merge drops whatever the other copy holds from before that moment,
// so an older copy from another machine cannot bring back the old
// contributor id and totals. The stamp only guards while it is stored, so a
// reset should write the fresh, stamped envelope rather than leave no file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/date.h"
#include "stats/cleanupevent.h"

namespace pq::stats {

struct CleanupStatsEnvelope {
    static constexpr std::int64_t currentSchemaVersion = 1;

    std::int64_t schemaVersion = currentSchemaVersion;
    // A random UUID text sent with every upload; replaced by a reset.
    std::string contributorId;
    kit::Date createdAt;
    kit::Date updatedAt;
    bool shareOptIn = false;
    // Decides which copy's choice wins a merge.
    kit::Date shareOptInUpdatedAt;
    // Oldest first.
    std::vector<CleanupEvent> events;
    // Sorted ascending, without duplicates.
    std::vector<std::string> pendingShareEventIds;
    // When the statistics were last reset; none when they never were.
    std::optional<kit::Date> resetAt;

    // A new history: a new contributor id, every date `now`, not shared, no
    // events.
    static CleanupStatsEnvelope fresh(kit::Date now);
    // The fresh history that a reset at `now` starts, stamped with it.
    static CleanupStatsEnvelope afterReset(kit::Date now);

    bool operator==(const CleanupStatsEnvelope&) const = default;
};

// A random UUID in upper-case text form, 36 characters.
std::string newCleanupUuid();

// The two copies as one; the first wins every tie.
// - History (contributor id, creation date): the copy with the later reset
//   stamp, else the one created first. The reset stamp is the later one.
// - updatedAt: the later; the share choice: of the copy whose choice is newer.
// - Events: the first copy of each id, except that two copies of a roll-up
//   are merged by mergeRollups; a commit event that a roll-up already holds
//   is dropped, and so is every event from before the reset stamp. Sorted by
//   date, oldest first (a stable sort).
// - Pending ids: the union, sorted, without the ids of events dropped for the
//   reset stamp.
CleanupStatsEnvelope mergeStatsEnvelopes(const CleanupStatsEnvelope& first, const CleanupStatsEnvelope& second);

// Sorts events by date, oldest first, keeping the order of equal dates.
void sortEventsByDate(std::vector<CleanupEvent>& events);

} // namespace pq::stats
