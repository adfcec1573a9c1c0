// One cleanup event: the totals of one commit of one source kind, or of one
// monthly roll-up of old commits (see compactEvents), with breakdowns by
// capture day, country and city.
//
// A roll-up also lists the ids of the commit events it holds. Copies of the
// statistics from the user's other machines may still carry one of those
// events, or a roll-up of the same month made there; the ids let merging and
// compaction recognise an event that is already counted, and combine two
// machines' roll-ups of one month without counting an event twice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/date.h"
#include "stats/cleanupbucket.h"
#include "stats/cleanupdisposition.h"
#include "stats/cleanupsourcekind.h"

namespace pq::stats {

struct CleanupEvent {
    // An upper-case UUID for a commit event; "rollup:<month>:<disposition>:<source kind>"
    // for a roll-up.
    std::string eventId;
    // When the commit happened; for a roll-up, the earliest commit it holds.
    kit::Date committedAt;
    CleanupDisposition disposition = CleanupDisposition::deleted;
    CleanupSourceKind sourceKind = CleanupSourceKind::applePhotos;
    std::int64_t count = 0;
    // Sum of the known sizes; photos of unknown size are in unknownByteCount.
    std::int64_t bytes = 0;
    std::int64_t unknownByteCount = 0;
    // Keyed by "YYYY-MM-DD" of the capture day.
    CleanupBucketMap byCaptureDay;
    CleanupBucketMap byCountry;
    // Keyed by "City, Country" or the city alone.
    CleanupBucketMap byCity;
    // For a roll-up: the ids of the commit events folded into it, sorted,
    // without duplicates. Empty for a commit event, and for a roll-up whose
    // contents are not known (written without the list).
    std::vector<std::string> foldedEventIds;

    bool isRollup() const;

    // The other event added to this one (callers pass events with one id):
    // this event's id, disposition and source kind; the earlier date; summed
    // totals and breakdowns; the union of the folded ids.
    CleanupEvent combined(const CleanupEvent& other) const;

    bool operator==(const CleanupEvent&) const = default;
};

inline constexpr std::string_view rollupIdPrefix = "rollup:";

// "rollup:" + month key + ":" + disposition + ":" + source kind.
std::string rollupEventId(std::string_view monthKey, CleanupDisposition disposition, CleanupSourceKind kind);

// A commit event added to a roll-up: combined, and its id recorded.
CleanupEvent foldIntoRollup(const CleanupEvent& rollup, const CleanupEvent& commitEvent);

// Two copies of the roll-up with one id (from two machines) as one, without
// counting an event twice: equal or contained sets of folded events give the
// larger copy; disjoint sets are combined. Sets that only partly overlap
// cannot be combined exactly (the shared events' totals are not known apart),
// so the copy holding more events is kept, the first on a tie, and its list
// tells which events are counted. When either copy does not list its events
// the first is kept.
CleanupEvent mergeRollups(const CleanupEvent& first, const CleanupEvent& second);

// Inserts ids into a sorted list without duplicates.
void insertSortedIds(std::vector<std::string>& into, const std::vector<std::string>& ids);

} // namespace pq::stats
