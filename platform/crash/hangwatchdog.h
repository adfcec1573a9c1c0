// Watches the main thread's event loop: a thread of its own pings the main
// thread through its event queue and reports a hang when a ping waits the
// threshold (HangDetector).
//
// Threads: made and destroyed on the main thread, which must run an event
// loop for the pings to be answered. The hang callback runs on the watchdog's
// own thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <QObject>

#include "platform/core/clock.h"
#include "platform/crash/hangdetector.h"

namespace pq::crash {

class HangWatchdog final : public QObject {
    Q_OBJECT

public:
    HangWatchdog(platform::Duration threshold, platform::Duration checkInterval, platform::Clock& clock,
                 std::function<void(platform::Duration)> onHang, QObject* parent = nullptr);
    // Stops the watchdog's thread and waits for it.
    ~HangWatchdog() override;

    // Whether the main thread has answered once.
    bool isArmed() const { return m_detector.isArmed(); }

private:
    void run(std::stop_token stop);

    HangDetector m_detector;
    platform::Duration m_checkInterval;
    platform::Clock& m_clock;
    std::function<void(platform::Duration)> m_onHang;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    // Last: it stops before the rest goes.
    std::jthread m_thread;
};

} // namespace pq::crash
