// The user's calendar and time zone, as the kit's date rules need them.
// Calendars are cached per thread: making one costs more than the work that
// uses it.
#pragma once

#include <string>

#include "kit/date.h"

namespace pq::kit::calendar {

struct DayComponents {
    int era = 0;
    int year = 0;
    int month = 0; // 1-based
    int day = 0;
    bool operator==(const DayComponents&) const = default;
};

// Year, month and day of a date in the current calendar and time zone.
DayComponents components(Date date);

// True when both dates fall on one calendar day of the current calendar in
// the current time zone.
bool sameDay(Date a, Date b);

// Replaces the process's default time zone (an IANA id such as
// "Europe/Berlin") and locale ("de_DE", "" keeps the current one); every
// thread's cached calendar is remade on its next use. For tests and for the
// settings screen.
void setDefaults(const std::string& timeZoneId, const std::string& localeId = "");

// Bumped whenever the defaults change, so per-thread caches elsewhere in the
// kit (formatters) know to remake themselves.
unsigned generation();

} // namespace pq::kit::calendar
