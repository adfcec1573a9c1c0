#include "kit/calendar.h"

#include <atomic>
#include <memory>
#include <mutex>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace pq::kit::calendar {

namespace {

std::atomic<unsigned> g_generation{1};
std::mutex g_defaultsMutex;

struct ThreadCalendar {
    unsigned generation = 0;
    std::unique_ptr<icu::Calendar> calendar;
    // The last day met, as the half-open interval [start, end) in seconds:
    // neighbours in a sorted list mostly share a day, and this saves the
    // calendar round trip for them.
    double dayStart = 1.0;
    double dayEnd = 0.0;
    DayComponents dayComponents;

    icu::Calendar* get()
    {
        const unsigned current = g_generation.load(std::memory_order_acquire);
        if (!calendar || generation != current) {
            std::lock_guard lock(g_defaultsMutex);
            UErrorCode status = U_ZERO_ERROR;
            calendar.reset(icu::Calendar::createInstance(icu::Locale::getDefault(), status));
            if (U_FAILURE(status))
                calendar.reset();
            generation = current;
            dayStart = 1.0;
            dayEnd = 0.0;
        }
        return calendar.get();
    }
};

thread_local ThreadCalendar t_calendar;

void locateDay(ThreadCalendar& tc, Date date)
{
    const double seconds = date.seconds;
    icu::Calendar* cal = tc.get(); // first: it drops a stale interval
    if (seconds >= tc.dayStart && seconds < tc.dayEnd)
        return;
    DayComponents c;
    if (!cal) {
        tc.dayStart = 1.0;
        tc.dayEnd = 0.0;
        tc.dayComponents = c;
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(seconds * 1000.0, status);
    c.era = cal->get(UCAL_ERA, status);
    c.year = cal->get(UCAL_YEAR, status);
    c.month = cal->get(UCAL_MONTH, status) + 1;
    c.day = cal->get(UCAL_DATE, status);
    // Start and end of this day (days may be 23 or 25 hours long).
    cal->set(UCAL_HOUR_OF_DAY, 0);
    cal->set(UCAL_MINUTE, 0);
    cal->set(UCAL_SECOND, 0);
    cal->set(UCAL_MILLISECOND, 0);
    const double start = cal->getTime(status) / 1000.0;
    cal->add(UCAL_DATE, 1, status);
    const double end = cal->getTime(status) / 1000.0;
    if (U_FAILURE(status) || !(start <= seconds && seconds < end)) {
        // A day without midnight (a zone that skipped it): no interval cache.
        tc.dayStart = 1.0;
        tc.dayEnd = 0.0;
    } else {
        tc.dayStart = start;
        tc.dayEnd = end;
    }
    tc.dayComponents = c;
}

} // namespace

DayComponents components(Date date)
{
    locateDay(t_calendar, date);
    return t_calendar.dayComponents;
}

bool sameDay(Date a, Date b)
{
    ThreadCalendar& tc = t_calendar;
    locateDay(tc, a);
    if (b.seconds >= tc.dayStart && b.seconds < tc.dayEnd)
        return true;
    const DayComponents ca = tc.dayComponents;
    locateDay(tc, b);
    return ca == tc.dayComponents;
}

void setDefaults(const std::string& timeZoneId, const std::string& localeId)
{
    std::lock_guard lock(g_defaultsMutex);
    if (!timeZoneId.empty())
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneId)));
    if (!localeId.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(localeId.c_str()), status);
    }
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

unsigned generation()
{
    return g_generation.load(std::memory_order_acquire);
}

} // namespace pq::kit::calendar
