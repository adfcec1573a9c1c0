// The calendar that statistics days and months are taken in: the user's
// calendar system and time zone as they are when the figures are computed
// (current()), or a named zone for tests. Days may be 23 or 25 hours long, and
// a day may begin after midnight where a zone skips it: every day boundary is
// asked of the calendar, never computed as 86,400 seconds.
//
// Threads: a value may be copied to and used on any thread; copies share one
// calendar behind a lock.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kit/date.h"

namespace pq::stats {

class StatsCalendar {
public:
    struct Day {
        int year = 0;
        int month = 0; // 1-based
        int day = 0;
        bool operator==(const Day&) const = default;
    };

    // The default locale's calendar in the default time zone (the kit's
    // calendar::setDefaults and TZ both decide them).
    static StatsCalendar current();
    // The locale's calendar (the default locale when empty) in the zone named
    // by an IANA id.
    static StatsCalendar inTimeZone(const std::string& timeZoneId, const std::string& localeId = {});

    // Year, month and day of the date; zeros when the calendar cannot tell.
    Day day(kit::Date date) const;
    // The first instant of the date's day.
    std::optional<kit::Date> startOfDay(kit::Date date) const;
    // Calendar arithmetic: the same wall time n months or days away (the day
    // of the month clamped to the month's length).
    std::optional<kit::Date> addingMonths(kit::Date date, int months) const;
    std::optional<kit::Date> addingDays(kit::Date date, int days) const;

private:
    struct Impl;
    explicit StatsCalendar(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> m_impl;
};

} // namespace pq::stats
