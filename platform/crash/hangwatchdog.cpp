/*
 * Runs the detector on a thread of its own: each round takes a tick, posts a ping to the main
 * thread if told to, calls the hang callback for a new hang and then sleeps for the check
 * interval.
 */
#include "platform/crash/hangwatchdog.h"

#include <utility>

#include <QPointer>

#include "platform/core/mainthread.h"

namespace pq::crash {

HangWatchdog::HangWatchdog(platform::Duration threshold, platform::Duration checkInterval, platform::Clock& clock,
                           std::function<void(platform::Duration)> onHang, QObject* parent)
    : QObject(parent)
    , m_detector(threshold)
    , m_checkInterval(checkInterval)
    , m_clock(clock)
    , m_onHang(std::move(onHang))
    , m_thread([this](std::stop_token stop) { run(std::move(stop)); })
{
}

HangWatchdog::~HangWatchdog()
{
    // Also wakes the wait in run() through its stop token, so that the join need not sit out the
    // interval; a callback under way is waited for.
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
}

void HangWatchdog::run(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        const HangDetector::Tick tick = m_detector.tick(m_clock.now());
        // Through the main thread's posted work, whose hand-off a thread
        // sanitizer sees; a watchdog gone meanwhile is not answered.
        if (tick.sendPing)
            platform::postToMainThread([self = QPointer<HangWatchdog>(this)] {
                if (self)
                    self->m_detector.answered();
            });
        if (tick.hang && m_onHang)
            m_onHang(*tick.hang);
        std::unique_lock lock(m_mutex);
        // The predicate is never true, so a spurious wake-up does not shorten the interval.
        m_wake.wait_for(lock, stop, m_checkInterval, [] { return false; });
    }
}

} // namespace pq::crash
