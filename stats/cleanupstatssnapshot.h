// What the statistics screen shows of an envelope: totals, removed photos per
// commit day, and top lists. Derived values, never stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/date.h"

namespace pq::stats {

// One row of a top list.
struct CleanupNamedCount {
    // A country, a city label or a capture-day key.
    std::string name;
    std::int64_t count = 0;
    std::int64_t bytes = 0;

    bool operator==(const CleanupNamedCount&) const = default;
};

// One day of the daily series.
struct CleanupDayPoint {
    kit::Date dayStart;
    std::int64_t count = 0;
    std::int64_t bytes = 0;

    bool operator==(const CleanupDayPoint&) const = default;
};

struct CleanupStatsSnapshot {
    // Photos of removed events (deleted, trashed), their known bytes and
    // those of unknown size.
    std::int64_t photosRemoved = 0;
    std::int64_t bytesSaved = 0;
    std::int64_t unknownByteCount = 0;
    // Photos of sorted events (album, relocated).
    std::int64_t albumSortedCount = 0;
    // Photos of every event per source, whatever the disposition.
    std::int64_t photosSourceCount = 0;
    std::int64_t folderSourceCount = 0;
    // Removed photos per commit day, days with removals only, oldest first.
    std::vector<CleanupDayPoint> daily;
    std::vector<CleanupNamedCount> topCountries;
    std::vector<CleanupNamedCount> topCities;
    std::vector<CleanupNamedCount> topDays;

    bool operator==(const CleanupStatsSnapshot&) const = default;
};

} // namespace pq::stats
