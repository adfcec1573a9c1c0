// Forwards the application's lifecycle to the window's model and its
// stores:
//
//   application state Active                  → handleAppBecameActive()
//   Inactive, Hidden, Suspended (leaving the
//     foreground: one event on this platform) → a flush
//   aboutToQuit                               → a flush, run to its end
//   the power monitor's powerStateChanged     → handleAppBecameActive()
//   any other state value                     → nothing
//
// A flush awaits, strictly in order, the review decisions' save, the dedup
// cache's save, the cloud copy of that cache still waiting for its delay,
// and the statistics' saves under way (a failed one tried again). A failed
// step is logged and the next one runs; the stores tell their own failures
// on the problem board, where the window shows them. Each event starts its own
// flush as a main-thread task that the event does not wait for; two flushes
// may interleave at their awaits, and each writes the current state, so the
// last one leaves the latest state stored.
//
// At quit the flush runs to its end in a local event loop (at most 20 s, the
// decisions' own limit for their final save, and past it while a save waits
// for another process's hold on the store), so that a rating made just
// before quitting, still inside its save delay, is written before the
// process ends. When the window's quit (QuitFlow) has run the flush of the
// quit already, that one is the final flush: none other is started. The log
// tells how it ended: how long it waited, and what was not saved.
//
// Threads: main thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "app/lifecycleclient.h"

class QGuiApplication;

namespace pq::platform {
class PowerMonitor;
}

namespace pq::session {
class PelloquintSession;
}

namespace pq::stats {
class CleanupStatsStore;
}

namespace pq::app {

// The session's saves: its decisions, its dedup cache and, when it has a
// result store, that store's pending cloud write; then, when given, the
// statistics store's. The steps hold the session until the flush ends; the
// statistics store must outlive it.
std::vector<FlushStep> sessionFlushSteps(const std::shared_ptr<session::PelloquintSession>& session,
                                         stats::CleanupStatsStore* statistics = nullptr);

// Awaits the steps one after the other; a step that throws is logged. Gives
// the number of steps that threw.
QCoro::Task<int> runFlushSteps(std::vector<FlushStep> steps);

class LifecycleForwarder : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds quitFlushLimit{20000};

    // The client must outlive the forwarder.
    explicit LifecycleForwarder(LifecycleClient& client, QObject* parent = nullptr);

    // Follows the application's state changes and its aboutToQuit.
    void attachToApplication(QGuiApplication& application);
    // Follows the monitor's power changes (one monitor at a time).
    void watchPower(platform::PowerMonitor& monitor);

    void handleApplicationStateChanged(Qt::ApplicationState state);
    void handlePowerStateChanged();
    // Runs a flush to its end, processing events meanwhile, for at most
    // `limit`; true when it ended in time.
    bool handleAboutToQuit(std::chrono::milliseconds limit = quitFlushLimit);

    // Starts a flush; it begins from the event loop.
    void startFlush();
    // Starts the flush of a quit, once (later calls start nothing); `ended`
    // is told the number of failed steps when it ends. handleAboutToQuit()
    // then waits for this one instead of starting another.
    using QuitFlushEnded = std::function<void(int failedSteps)>;
    void startQuitFlush(QuitFlushEnded ended);
    // Flushes started and not yet ended.
    int runningFlushes() const { return m_runningFlushes; }

Q_SIGNALS:
    // A flush ended (every step awaited).
    void flushFinished();

private:
    struct FlushEnd {
        bool done = false;
        int failed = 0;
        QuitFlushEnded told;
    };
    QCoro::Task<> flush(std::vector<FlushStep> steps, std::shared_ptr<FlushEnd> end);

    LifecycleClient& m_client;
    QPointer<platform::PowerMonitor> m_power;
    QMetaObject::Connection m_powerConnection;
    int m_runningFlushes = 0;
    // The flush of the quit, once started.
    std::shared_ptr<FlushEnd> m_quitFlush;
};

} // namespace pq::app
