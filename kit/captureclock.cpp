/*
 * Turns clock digits into a moment by subtracting the capture zone's UTC offset, with an ICU zone
 * kept per thread and remade once the calendar's generation number moves on.
 */
#include "kit/captureclock.h"

#include <memory>

#include <unicode/basictz.h>
#include <unicode/timezone.h>

#include "kit/calendar.h"

namespace pq::kit::captureclock {

namespace {

// The capture zone, one copy per thread, made again when the calendar's
// defaults change.
struct ThreadZone {
    unsigned generation = 0;
    std::unique_ptr<icu::TimeZone> zone;

    const icu::TimeZone& get()
    {
        const unsigned current = calendar::generation();
        if (!zone || generation != current) {
            zone.reset(icu::TimeZone::createDefault());
            generation = current;
        }
        return *zone;
    }
};

thread_local ThreadZone t_zone;

} // namespace

Date fromClockReading(double clockSeconds)
{
    const icu::TimeZone& zone = t_zone.get();
    const UDate local = clockSeconds * 1000.0;
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t dst = 0;
    // FORMER picks the offset in force before a change: in an hour repeated when +2 h falls back
    // to +1 h, +2 h is subtracted.
    if (const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone))
        basic->getOffsetFromLocal(local, UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, raw, dst, status);
    else
        zone.getOffset(local, true, raw, dst, status);
    // Without an offset the digits stand as if they were UTC.
    if (U_FAILURE(status))
        return Date{clockSeconds};
    return Date{clockSeconds - (raw + dst) / 1000.0};
}

} // namespace pq::kit::captureclock
