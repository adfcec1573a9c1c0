// Decides when the main thread hangs. A watchdog thread sends the main
// thread a ping whenever none is on its way and asks, at every tick, how long
// the ping has waited; one that waits the threshold or longer is one hang,
// reported once. The detector is armed by the first answered ping, so that
// the work before the event loop first runs is not taken for a hang.
//
// Threads: tick() belongs to the watchdog thread, answered() to the main
// thread.
#pragma once

#include <atomic>
#include <optional>

#include "platform/core/clock.h"

namespace pq::crash {

class HangDetector {
public:
    explicit HangDetector(platform::Duration threshold);

    struct Tick {
        // Send a new ping to the main thread now.
        bool sendPing = false;
        // A new hang: how long the ping has waited so far.
        std::optional<platform::Duration> hang;
    };
    Tick tick(platform::Instant now);
    // The ping sent last has been handled by the main thread.
    void answered();

    bool isArmed() const { return m_armed.load(); }

private:
    platform::Duration m_threshold;
    std::atomic<bool> m_pingWaiting{false};
    std::atomic<bool> m_armed{false};
    // The watchdog thread's own.
    platform::Instant m_pingSentAt{};
    bool m_reported = false;
};

} // namespace pq::crash
