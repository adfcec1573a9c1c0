// The real clock: the steady clock for instants, the system clock for dates,
// QTimer for timers.
#pragma once

#include "platform/core/clock.h"

namespace pq::platform {

class SystemClock final : public Clock {
public:
    Instant now() const override;
    WallTime wallNow() const override;
    std::unique_ptr<ClockTimer> createTimer() override;
};

} // namespace pq::platform
