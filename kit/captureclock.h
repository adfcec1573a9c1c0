// Capture times as the kit keeps them: a camera's clock reading taken as a
// moment in the capture zone, the kit calendar's time zone (the user's,
// fixed at its first use; see kit/calendar.h). Every photo's time is kept
// so, whichever source it comes from, so that the screens, which show dates
// in that zone, show the time the camera wrote, and the day grouping and
// the event titles follow the camera's day.
#pragma once

#include "kit/date.h"

namespace pq::kit::captureclock {

// The reading whose digits, counted as seconds since 1970 as if they were
// UTC, are `clockSeconds`. A reading the zone skips (a clock put forward)
// is taken with the offset before the change; one it repeats, as its first
// occurrence.
Date fromClockReading(double clockSeconds);

// The moment as its own clock showed it (`utcOffsetSeconds` east of UTC),
// read again as a camera's clock reading.
inline Date fromMomentInOffset(Date moment, int utcOffsetSeconds)
{
    return fromClockReading(moment.seconds + utcOffsetSeconds);
}

} // namespace pq::kit::captureclock
