// Keeping the statistics' event list bounded, and turning it into what the
// user sees. Pure computation on values; the calendar passed decides where
// days and months begin (callers pass the user's current one).
//
// Compaction rolls commit events older than 24 months into one roll-up per
// month, disposition and source kind. A roll-up lists the commit events it
// holds, so an event that a merged copy brings back after it was rolled up is
// recognised and not counted again.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "kit/date.h"
#include "stats/cleanupevent.h"
#include "stats/cleanupstatsenvelope.h"
#include "stats/cleanupstatssnapshot.h"
#include "stats/statscalendar.h"

namespace pq::stats {

inline constexpr int compactionAgeMonths = 24;

// "YYYY-MM" of the date in the calendar (0 for a component it cannot give).
std::string monthKey(kit::Date date, const StatsCalendar& calendar);
// "YYYY-MM-DD" of the date in the calendar.
std::string captureDayKey(kit::Date date, const StatsCalendar& calendar);

using CleanupEventIndex = std::map<std::string, CleanupEvent>;

// Stores the event under its id; when the index holds that id already, the
// held event is combined with it (held first), or, for two copies of one
// roll-up, merged by mergeRollups so that shared events count once.
void mergeEventIntoIndex(CleanupEventIndex& index, const CleanupEvent& event);

// Commit events committed before `now` moved back 24 calendar months are
// folded into the roll-up of their month ("rollup:YYYY-MM:<disposition>:<source
// kind>"); roll-ups with one id become one; a commit event that a roll-up
// already lists is dropped (it is counted there). Events at or after the
// cutoff stay unchanged. The result is sorted by date, oldest first (stable).
// Unchanged when the calendar cannot compute the cutoff.
std::vector<CleanupEvent> compactEvents(const std::vector<CleanupEvent>& events, kit::Date now,
                                        const StatsCalendar& calendar);

// One row per key, by count descending, then bytes descending, then name by
// the code points of its composed form; the first `limit` rows.
std::vector<CleanupNamedCount> topNamedCounts(const CleanupBucketMap& map, std::size_t limit);

CleanupStatsSnapshot makeStatsSnapshot(const CleanupStatsEnvelope& envelope, const StatsCalendar& calendar,
                                       std::size_t topLimit = 8);

// The days of the chart: from the earlier of the first day with data and
// (minimumDays - 1) days before today, but no earlier than (maximumDays - 1)
// days before today, up to today, every day present (0 where there is no
// data). Empty without points; days after today are not shown.
std::vector<CleanupDayPoint> dailySeries(const std::vector<CleanupDayPoint>& points, kit::Date now,
                                         const StatsCalendar& calendar, int minimumDays = 7, int maximumDays = 28);

} // namespace pq::stats
