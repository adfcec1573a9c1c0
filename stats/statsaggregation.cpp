/*
 * Bounds the list of statistics events and derives the displayed figures from it. compactEvents
 * merges the roll-ups it is given, then folds old commit events into them; the ids a roll-up lists
 * decide whether a commit event still counts. makeStatsSnapshot adds the events up per day and per
 * name, and topNamedCounts ranks the named sums. dailySeries takes such daily points and fills the
 * gaps between them. No state is kept between calls, and the calendar passed in draws the day and
 * month boundaries.
 */
#include "stats/statsaggregation.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "kit/dedupableasset.h"

namespace pq::stats {

namespace {

// Falls back to the date itself when the calendar has no answer, so an event is then filed under
// its own instant instead of being dropped.
kit::Date dayOf(kit::Date date, const StatsCalendar& calendar)
{
    return calendar.startOfDay(date).value_or(date);
}

} // namespace

std::string monthKey(kit::Date date, const StatsCalendar& calendar)
{
    const StatsCalendar::Day day = calendar.day(date);
    // Room for the worst case: two ints of up to 11 characters, the hyphen and the terminator make
    // 24. The widths in the format are minimums, not limits.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d", day.year, day.month);
    return buffer;
}

std::string captureDayKey(kit::Date date, const StatsCalendar& calendar)
{
    // When the calendar cannot tell, day() gives zeros and the key becomes "0000-00-00".
    const StatsCalendar::Day day = calendar.day(date);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", day.year, day.month, day.day);
    return buffer;
}

void mergeEventIntoIndex(CleanupEventIndex& index, const CleanupEvent& event)
{
    // try_emplace leaves the held event untouched when the id is known, so it can still be the
    // left side of the merge below.
    const auto [it, inserted] = index.try_emplace(event.eventId, event);
    if (inserted)
        return;
    if (it->second.isRollup() && event.isRollup())
        it->second = mergeRollups(it->second, event);
    else
        it->second = it->second.combined(event);
}

std::vector<CleanupEvent> compactEvents(const std::vector<CleanupEvent>& events, kit::Date now,
                                        const StatsCalendar& calendar)
{
    // The cutoff keeps the time of day: on the 15th at 10:00 it is the 15th at 10:00 two years
    // earlier. One month can thus have events in its roll-up and others still standing alone.
    const auto cutoff = calendar.addingMonths(now, -compactionAgeMonths);
    if (!cutoff)
        return events;

    // The roll-ups get a pass of their own, so that the set of folded ids is complete before a
    // commit event is judged, whatever the order of the input.
    CleanupEventIndex rollups;
    for (const CleanupEvent& event : events)
        if (event.isRollup())
            mergeEventIntoIndex(rollups, event);
    std::unordered_set<std::string> folded;
    for (const auto& [id, rollup] : rollups)
        folded.insert(rollup.foldedEventIds.begin(), rollup.foldedEventIds.end());

    std::vector<CleanupEvent> result;
    result.reserve(events.size());
    for (const CleanupEvent& event : events) {
        if (event.isRollup())
            continue;
        // Rolled up already, here or on another machine: counted there.
        if (folded.contains(event.eventId))
            continue;
        if (event.committedAt >= *cutoff) {
            result.push_back(event);
            continue;
        }
        // Marked as counted at once: a second event with this id further on in the list is skipped
        // instead of being folded twice.
        folded.insert(event.eventId);
        const std::string id =
            rollupEventId(monthKey(event.committedAt, calendar), event.disposition, event.sourceKind);
        if (const auto it = rollups.find(id); it != rollups.end()) {
            it->second = foldIntoRollup(it->second, event);
        } else {
            // The first old event of a group becomes the roll-up itself, keeping its date, counts
            // and buckets; only the id changes and the original id is listed as folded.
            CleanupEvent rollup = event;
            rollup.eventId = id;
            rollup.foldedEventIds = {event.eventId};
            rollups.emplace(id, std::move(rollup));
        }
    }
    for (auto& [id, rollup] : rollups)
        result.push_back(std::move(rollup));
    sortEventsByDate(result);
    return result;
}

std::vector<CleanupNamedCount> topNamedCounts(const CleanupBucketMap& map, std::size_t limit)
{
    std::vector<CleanupNamedCount> rows;
    rows.reserve(map.size());
    for (const auto& [name, bucket] : map)
        rows.push_back({name, bucket.count, bucket.bytes});
    // Rows (A, 5, 100 bytes), (B, 5, 300 bytes) and (C, 7, 10 bytes) come out as C, B, A. The name
    // settles equal figures, whose order std::sort would otherwise leave open.
    std::sort(rows.begin(), rows.end(), [](const CleanupNamedCount& a, const CleanupNamedCount& b) {
        if (a.count != b.count)
            return a.count > b.count;
        if (a.bytes != b.bytes)
            return a.bytes > b.bytes;
        return kit::AssetCulling::compareUris(a.name, b.name) < 0;
    });
    if (rows.size() > limit)
        rows.resize(limit);
    return rows;
}

CleanupStatsSnapshot makeStatsSnapshot(const CleanupStatsEnvelope& envelope, const StatsCalendar& calendar,
                                       std::size_t topLimit)
{
    CleanupStatsSnapshot snapshot;
    // Keyed by the seconds of the day's start, so events of one day meet in one bucket and walking
    // the map yields the days oldest first.
    std::map<double, CleanupBucket> days;
    CleanupBucketMap countries;
    CleanupBucketMap cities;
    CleanupBucketMap captureDays;
    for (const CleanupEvent& event : envelope.events) {
        // Counted before the removal check, so sorted events are part of the source counts too.
        std::int64_t& sourceCount = event.sourceKind == CleanupSourceKind::localFolders
                                        ? snapshot.folderSourceCount
                                        : snapshot.photosSourceCount;
        sourceCount = saturatingAdd(sourceCount, event.count);
        if (!isRemoval(event.disposition)) {
            snapshot.albumSortedCount = saturatingAdd(snapshot.albumSortedCount, event.count);
            continue;
        }
        snapshot.photosRemoved = saturatingAdd(snapshot.photosRemoved, event.count);
        snapshot.bytesSaved = saturatingAdd(snapshot.bytesSaved, event.bytes);
        snapshot.unknownByteCount = saturatingAdd(snapshot.unknownByteCount, event.unknownByteCount);
        CleanupBucket& day = days[dayOf(event.committedAt, calendar).seconds];
        day.count = saturatingAdd(day.count, event.count);
        day.bytes = saturatingAdd(day.bytes, event.bytes);
        addBuckets(countries, event.byCountry);
        addBuckets(cities, event.byCity);
        addBuckets(captureDays, event.byCaptureDay);
    }
    snapshot.daily.reserve(days.size());
    for (const auto& [start, bucket] : days)
        snapshot.daily.push_back({kit::Date{start}, bucket.count, bucket.bytes});
    snapshot.topCountries = topNamedCounts(countries, topLimit);
    snapshot.topCities = topNamedCounts(cities, topLimit);
    snapshot.topDays = topNamedCounts(captureDays, topLimit);
    return snapshot;
}

std::vector<CleanupDayPoint> dailySeries(const std::vector<CleanupDayPoint>& points, kit::Date now,
                                         const StatsCalendar& calendar, int minimumDays, int maximumDays)
{
    std::vector<CleanupDayPoint> series;
    if (points.empty() || maximumDays <= 0)
        return series;
    const kit::Date today = dayOf(now, calendar);
    const auto daysBeforeToday = [&](int days) -> std::optional<kit::Date> {
        const auto moved = calendar.addingDays(today, -days);
        if (!moved)
            return std::nullopt;
        return dayOf(*moved, calendar);
    };

    std::map<double, CleanupBucket> byDay;
    kit::Date earliest = dayOf(points.front().dayStart, calendar);
    for (const CleanupDayPoint& point : points) {
        const kit::Date day = dayOf(point.dayStart, calendar);
        earliest = std::min(earliest, day);
        byDay[day.seconds] = {point.count, point.bytes}; // a later point of one day wins
    }
    // With the defaults, a first point 3 days ago still starts the series 6 days before today,
    // giving 7 days. A first point 40 days ago is cut by the limit below to 27 days before today,
    // giving 28. The maximum is applied last, so it wins over the minimum.
    kit::Date start = std::min(daysBeforeToday(std::max(minimumDays, 1) - 1).value_or(today), earliest);
    if (const auto limit = daysBeforeToday(maximumDays - 1); limit && *limit > start)
        start = *limit;

    // Each step is taken back to the start of its day: where a zone skips a
    // midnight, that day begins later and the next one at midnight again.
    for (kit::Date day = start; day <= today && series.size() < static_cast<std::size_t>(maximumDays);) {
        // The exact lookup by seconds works because the keys of byDay and the stepped day have
        // both gone through dayOf.
        const auto it = byDay.find(day.seconds);
        series.push_back({day, it == byDay.end() ? 0 : it->second.count, it == byDay.end() ? 0 : it->second.bytes});
        const auto next = calendar.addingDays(day, 1);
        if (!next)
            break;
        const kit::Date nextDay = dayOf(*next, calendar);
        // A calendar that does not move forward ends the series here instead of repeating a day.
        if (nextDay <= day)
            break;
        day = nextDay;
    }
    return series;
}

} // namespace pq::stats
