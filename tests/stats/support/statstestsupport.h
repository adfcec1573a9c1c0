// Builders for the statistics tests: dates from ISO text, events, and a
// fixture that runs in a time zone with daylight saving.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/calendar.h"
#include "kit/date.h"
#include "stats/cleanupevent.h"
#include "stats/statscalendar.h"

namespace pq::stats::test {

inline kit::Date at(const char* iso)
{
    const auto date = kit::Date::fromIso8601(iso);
    EXPECT_TRUE(date.has_value()) << iso;
    return date.value_or(kit::Date{});
}

inline CleanupEvent event(std::string id, const char* committedAt, std::int64_t count,
                          CleanupDisposition disposition = CleanupDisposition::deleted,
                          CleanupSourceKind kind = CleanupSourceKind::applePhotos, std::int64_t bytes = 0)
{
    CleanupEvent e;
    e.eventId = std::move(id);
    e.committedAt = at(committedAt);
    e.disposition = disposition;
    e.sourceKind = kind;
    e.count = count;
    e.bytes = bytes;
    return e;
}

inline std::vector<std::string> idsOf(const std::vector<CleanupEvent>& events)
{
    std::vector<std::string> ids;
    for (const CleanupEvent& e : events)
        ids.push_back(e.eventId);
    return ids;
}

inline std::int64_t totalCount(const std::vector<CleanupEvent>& events)
{
    std::int64_t total = 0;
    for (const CleanupEvent& e : events)
        total += e.count;
    return total;
}

// Berlin: days of 23 and 25 hours at the end of March and October, and month
// boundaries an hour or two away from UTC's.
class BerlinTest : public ::testing::Test {
protected:
    void SetUp() override { kit::calendar::setDefaults("Europe/Berlin", "en_US"); }
    StatsCalendar calendar() const { return StatsCalendar::current(); }
};

} // namespace pq::stats::test
