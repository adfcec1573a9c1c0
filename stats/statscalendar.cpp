/*
 * Answers questions about days and months by means of one ICU calendar. A call sets the calendar's
 * time and then reads or moves its fields, so the calendar is scratch state and the lock is held
 * from setting the time to reading the result. Seconds are turned into ICU's milliseconds on the
 * way in and back on the way out. An ICU failure comes back as zeros or as no value.
 */
#include "stats/statscalendar.h"

#include <mutex>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace pq::stats {

// Shared by the copies of a StatsCalendar. Even the const methods change the calendar inside,
// which is why they take the mutex.
struct StatsCalendar::Impl {
    std::mutex mutex;
    // Null when ICU could not make one: every answer is then "unknown".
    std::unique_ptr<icu::Calendar> calendar;
};

namespace {

// Takes ownership before looking at the status, so that a calendar handed over along with a
// failure is still freed.
std::unique_ptr<icu::Calendar> prepared(icu::Calendar* calendar, UErrorCode status)
{
    std::unique_ptr<icu::Calendar> owned(calendar);
    if (U_FAILURE(status))
        return nullptr;
    // A midnight that a zone skips starts its day at the first valid instant.
    owned->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    return owned;
}

} // namespace

StatsCalendar::StatsCalendar(std::shared_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

StatsCalendar StatsCalendar::current()
{
    auto impl = std::make_shared<Impl>();
    UErrorCode status = U_ZERO_ERROR;
    icu::Calendar* calendar = icu::Calendar::createInstance(icu::Locale::getDefault(), status);
    impl->calendar = prepared(calendar, status);
    return StatsCalendar(std::move(impl));
}

StatsCalendar StatsCalendar::inTimeZone(const std::string& timeZoneId, const std::string& localeId)
{
    auto impl = std::make_shared<Impl>();
    UErrorCode status = U_ZERO_ERROR;
    icu::TimeZone* zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneId));
    const icu::Locale locale = localeId.empty() ? icu::Locale::getDefault() : icu::Locale(localeId.c_str());
    icu::Calendar* calendar = icu::Calendar::createInstance(zone, locale, status); // adopts the zone
    impl->calendar = prepared(calendar, status);
    return StatsCalendar(std::move(impl));
}

StatsCalendar::Day StatsCalendar::day(kit::Date date) const
{
    std::lock_guard lock(m_impl->mutex);
    icu::Calendar* cal = m_impl->calendar.get();
    if (!cal)
        return {};
    // ICU calls do nothing once the status holds a failure, so one check after the last of them
    // covers the whole sequence.
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(date.seconds * 1000.0, status);
    Day day;
    day.year = cal->get(UCAL_YEAR, status);
    // ICU counts months from 0: January comes as 0 and leaves as 1.
    day.month = cal->get(UCAL_MONTH, status) + 1;
    day.day = cal->get(UCAL_DATE, status);
    if (U_FAILURE(status))
        return {};
    return day;
}

std::optional<kit::Date> StatsCalendar::startOfDay(kit::Date date) const
{
    std::lock_guard lock(m_impl->mutex);
    icu::Calendar* cal = m_impl->calendar.get();
    if (!cal)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(date.seconds * 1000.0, status);
    // Setting fields computes nothing yet; getTime resolves them, and there the skipped-time
    // option applies. In a zone that jumps from 00:00 to 01:00 the day starts at 01:00.
    cal->set(UCAL_HOUR_OF_DAY, 0);
    cal->set(UCAL_MINUTE, 0);
    cal->set(UCAL_SECOND, 0);
    cal->set(UCAL_MILLISECOND, 0);
    const UDate start = cal->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return kit::Date{start / 1000.0};
}

namespace {

// The caller must hold the calendar's mutex. ICU pins the day to the month's length: 31 January
// plus one month is the last day of February.
std::optional<kit::Date> add(icu::Calendar* cal, kit::Date date, UCalendarDateFields field, int amount)
{
    if (!cal)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(date.seconds * 1000.0, status);
    cal->add(field, amount, status);
    const UDate result = cal->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return kit::Date{result / 1000.0};
}

} // namespace

std::optional<kit::Date> StatsCalendar::addingMonths(kit::Date date, int months) const
{
    std::lock_guard lock(m_impl->mutex);
    return add(m_impl->calendar.get(), date, UCAL_MONTH, months);
}

std::optional<kit::Date> StatsCalendar::addingDays(kit::Date date, int days) const
{
    std::lock_guard lock(m_impl->mutex);
    return add(m_impl->calendar.get(), date, UCAL_DATE, days);
}

} // namespace pq::stats
