// Time as the application sees it: one injectable clock for instants, wall
// dates, timers and sleeps. The application uses Clock::system(); tests use
// a ManualClock and move time by hand, so debounces and throttles run
// without sleeping.
//
// Threads: now() and wallNow() may be called from any thread. A timer fires
// on the thread that created it (for the manual clock: the thread that calls
// advance()); a sleep resumes on the thread it started on.
#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

#include <QObject>

#include <qcoro/qcorotask.h>

namespace pq::platform {

using Duration = std::chrono::nanoseconds;
// A monotonic instant: for intervals, debounces and throttles.
using Instant = std::chrono::steady_clock::time_point;
// A calendar instant: for dates that are stored or shown.
using WallTime = std::chrono::system_clock::time_point;

class ClockTimer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    Duration interval() const { return m_interval; }

    // Starts the timer, or restarts it from now when it runs.
    virtual void start(Duration interval) = 0;
    void start() { start(m_interval); }
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

Q_SIGNALS:
    void timeout();

protected:
    Duration m_interval{0};
    bool m_singleShot = false;
};

class Clock {
public:
    virtual ~Clock() = default;

    virtual Instant now() const = 0;
    virtual WallTime wallNow() const = 0;
    // Seconds since 1970-01-01T00:00:00Z of wallNow().
    double wallSecondsSince1970() const;
    virtual std::unique_ptr<ClockTimer> createTimer() = 0;

    // Resumes after the duration, on the thread it was awaited on. Gives
    // false when the stop token was triggered first: the sleep then ends at
    // once (from the event loop), as a cancelled task's sleep does.
    QCoro::Task<bool> sleep(Duration duration, std::stop_token stop = {});

    // The real clock.
    static Clock& system();
};

} // namespace pq::platform
