/*
 * Answers from the standard clocks and wraps a QTimer so that its timeouts come out as the
 * ClockTimer's own signal.
 */
#include "platform/core/systemclock.h"

#include <QTimer>

namespace pq::platform {

namespace {

class SystemTimer final : public ClockTimer {
public:
    SystemTimer()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Q_EMIT timeout(); });
    }

    void start(Duration interval) override
    {
        // An interval of 1.2 ms becomes 2 ms, and a negative one becomes 0, which fires from the
        // event loop, not inside start().
        m_interval = interval;
        // Never early: round up to whole milliseconds.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(interval, Duration::zero()));
        // Read at each start, so a change of the flag while the timer runs waits for the next
        // start().
        m_timer.setSingleShot(m_singleShot);
        m_timer.start(ms);
    }

    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

Instant SystemClock::now() const
{
    return std::chrono::steady_clock::now();
}

WallTime SystemClock::wallNow() const
{
    return std::chrono::system_clock::now();
}

std::unique_ptr<ClockTimer> SystemClock::createTimer()
{
    return std::make_unique<SystemTimer>();
}

} // namespace pq::platform
