// A clock that moves only when told: tests start debounces, throttles and
// sleeps and then advance() time past them, without waiting.
//
// Threads: now() and wallNow() may be read from any thread. Timers and
// sleeps of a manual clock belong to the thread that calls advance(), which
// fires them synchronously, one after the other in the order of their
// deadlines (timers with one deadline in the order they were started).
#pragma once

#include <memory>
#include <optional>

#include "platform/core/clock.h"

namespace pq::platform {

class ManualClock final : public Clock {
public:
    // Starts at 2026-01-01T00:00:00Z.
    ManualClock();
    explicit ManualClock(WallTime start);
    ~ManualClock() override;

    Instant now() const override;
    WallTime wallNow() const override;
    std::unique_ptr<ClockTimer> createTimer() override;

    // Moves time forward, firing every timer that falls due on the way at its
    // own deadline, including timers that fired timers start. advance(0)
    // fires what is due now.
    void advance(Duration duration);
    // Sets the calendar time without moving the monotonic time, like a change
    // of the system clock.
    void setWallNow(WallTime time);

    int activeTimerCount() const;
    std::optional<Instant> nextDeadline() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace pq::platform
