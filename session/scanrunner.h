// When the session scans: the background loop over the queue under the
// startup cap and the power budget, the scans the user asks for (intent
// scans) and the chain through the user's groups, Stop and Continue, and
// what a new scope, a regroup or the browser's groups do to a running scan.
//
// Owns: the run state of the background scan (one value, from which the
// published isScanning and isPaused derive), the intent scan in progress
// (isIntentScanning, intentScanGroupID and intentScanTitle derive from it),
// canResumeBackgroundScan, leafScanProgress with its 0.2 s throttle, the scan
// generation, the loop and intent serials, both task handles, the startup
// cap's lift and the user's priority list. The groups themselves are the
// queue's; the analysis, the restore from the caches and the publication
// are the host's (the session).
//
// Threads: main thread only. Its tasks are the host's: each holds the
// session while its body runs, so the runner outlives every body. Stale work
// is recognised by the generation a task was started with: an operation that
// drops or replaces the queue raises it. A loop or an intent scan replaced
// by a newer one of the same generation is recognised by its serial and
// leaves the state to its successor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "platform/core/clock.h"
#include "platform/core/maintask.h"
#include "session/groupworkitem.h"
#include "session/leafscanprogress.h"
#include "session/powerbudget.h"
#include "session/scanqueue.h"

namespace pq::session {

// A task body of a part of the session. `hold` keeps the session alive; a
// body that waits a long time lets go of it and takes it again from a weak
// copy, as the session's own tasks do.
using HeldTask = std::function<QCoro::Task<>(std::shared_ptr<void> hold, std::stop_token stop)>;
// Starts a body from the main thread's event loop with the session held
// strongly while it runs and weakly until it begins (a body whose session is
// gone, or whose task was cancelled, by then never runs).
using TaskStarter = std::function<platform::TaskHandle(HeldTask body, const char* what)>;

// The group the user asked to have analysed now.
struct IntentScanGroup {
    QString groupID;
    QString title;
    bool operator==(const IntentScanGroup&) const = default;
};

class ScanRunner final : public QObject {
    Q_OBJECT

public:
    // The background scan.
    enum class State {
        // No loop runs and nothing stopped it: never started, reset, or
        // walked to its end.
        idle,
        // The loop runs.
        scanning,
        // Stopped by the user, or by the startup cap once its groups were done.
        paused,
    };

    // What the runner asks of the session it runs for.
    class Host {
    public:
        virtual ~Host() = default;
        // Starts a task of the session (see TaskStarter).
        virtual platform::TaskHandle startHeldTask(HeldTask body, const char* what) = 0;
        // The analysis of one group; ends early when `stop` is requested or
        // the generation is outdated.
        virtual QCoro::Task<> analyzeGroup(GroupWorkItem item, std::int64_t generation, std::stop_token stop) = 0;
        // Restores pending groups from the caches, only for `generation`.
        virtual QCoro::Task<> hydrate(std::int64_t generation) = 0;
        // A rescan: the group leaves the dedup cache now and its stored
        // stacks before its analysis.
        virtual void forgetCachedGroup(const std::string& groupID) = 0;
        virtual QCoro::Task<> deleteStoredStacks(std::set<std::string> uris) = 0;
        // Computes the budget afresh and publishes it.
        virtual PowerBudget refreshPowerBudget() = 0;
        // The queue's changes published at once, restarting the throttle.
        virtual void publishGroupScans() = 0;
        // Publishes when the queue's counts differ from those published.
        virtual void updateScanCounters() = 0;
        // The session's phase from the published groups.
        virtual void updateIdlePhase() = 0;
    };

    static constexpr platform::Duration leafProgressMinInterval = std::chrono::milliseconds(200);
    static constexpr platform::Duration rescanGuard = std::chrono::milliseconds(800);
    static constexpr platform::Duration intentStartDelay = std::chrono::milliseconds(16);

    ScanRunner(ScanQueue& queue, Host& host, platform::Clock& clock);

    // ---- Published (the session's properties read these).
    State state() const { return m_state; }
    bool isScanning() const { return m_state == State::scanning; }
    bool isPaused() const { return m_state == State::paused; }
    const std::optional<IntentScanGroup>& intent() const { return m_intent; }
    bool isIntentScanning() const { return m_intent.has_value(); }
    bool canResume() const { return m_canResume; }
    const std::optional<LeafScanProgress>& leafProgress() const { return m_leafProgress; }

    // ---- Not published.
    std::int64_t generation() const { return m_generation; }
    bool ignoresStartupCap() const { return m_ignoreStartupCap; }
    const std::vector<std::string>& userPriorityIDs() const { return m_userPriorityIDs; }
    const platform::TaskHandle* loopTask() const { return m_loopTask ? &*m_loopTask : nullptr; }
    const platform::TaskHandle* intentTask() const { return m_intentTask ? &*m_intentTask : nullptr; }
    // Whether the leaf progress follows this group: the intent scan's group,
    // or any group while no intent scan runs.
    bool tracks(const QString& groupID) const { return !m_intent || m_intent->groupID == groupID; }

    // ---- The queue was dropped or replaced (scopes, registration).
    // Raises the generation, ends the loop and the intent scan, and lets the
    // state, the cap and the priority list start over.
    void reset();
    void advanceGeneration() { ++m_generation; }
    // A new scope's queue: the cap in force, a loop that restores first.
    void startFresh();
    // The queue was grouped anew: a running loop goes on over its own copy;
    // a paused or idle one resumes when the startup prefix is unfinished.
    void regrouped();
    // The browser replaced the queue by its groups: a running scan is
    // restarted on a new generation, or stopped when no group is for it;
    // otherwise the scan starts, stays paused or only restores.
    void registered(bool wasBusy);
    void clearPriority() { m_userPriorityIDs.clear(); }
    bool isBusy() const { return isScanning() || isIntentScanning(); }

    // ---- The background scan.
    // A new loop over the current generation (replacing a running one).
    void start(bool hydrateFirst);
    // Stop: ends the loop and the intent scan, puts their groups back.
    void pause();
    // Continue: lifts the startup cap and starts the loop again.
    void continueScan();
    // canResumeBackgroundScan: some queued group waits and neither scan runs.
    void recomputeFlags();

    // ---- Scans the user asks for.
    void requestIntentScan(const std::string& groupID, bool rescan);
    void cancelIntentScan(bool requeue);
    void prioritize(const std::vector<std::string>& memberURIs, std::optional<std::string> groupID);
    void resumePriorityScan(std::int64_t generation);

    // ---- Leaf progress.
    // Published when it differs, at most every 0.2 s when `throttled`.
    void reportProgress(const LeafScanProgress& progress, bool throttled);
    // The group's analysis has ended: the progress moves on to another group
    // being analysed, or is cleared.
    void clearLeafProgress(const std::string& groupID);

Q_SIGNALS:
    // Each assignment is announced, also of an equal value.
    void stateChanged();
    void intentChanged();
    void canResumeChanged();
    void leafProgressChanged();

private:
    struct IntentRequest {
        GroupWorkItem item;
        std::set<std::string> uris;
        bool rescan = false;
        std::int64_t generation = 0;
        std::uint64_t serial = 0;
    };

    void setState(State state);
    void setIntent(std::optional<IntentScanGroup> intent);
    void setCanResume(bool value);
    void setLeafProgress(std::optional<LeafScanProgress> progress);
    void startHydration(bool thenCount);
    QCoro::Task<> runLoop(std::int64_t generation, std::stop_token stop, std::uint64_t serial);
    // The loop's exits; each leaves the state alone when a newer loop runs.
    void takeCapExit(std::int64_t generation, std::uint64_t serial);
    void takeCancelExit(std::int64_t generation, std::uint64_t serial);
    QCoro::Task<> runIntentScan(std::shared_ptr<void> hold, std::stop_token stop, IntentRequest request);

    ScanQueue& m_queue;
    Host& m_host;
    platform::Clock& m_clock;

    State m_state = State::idle;
    std::optional<IntentScanGroup> m_intent;
    bool m_canResume = false;
    std::optional<LeafScanProgress> m_leafProgress;
    std::optional<platform::Instant> m_lastLeafProgressPublish;

    std::int64_t m_generation = 0;
    bool m_ignoreStartupCap = false;
    std::vector<std::string> m_userPriorityIDs;
    std::optional<platform::TaskHandle> m_loopTask;
    std::optional<platform::TaskHandle> m_intentTask;
    // Each loop start takes the next serial; a loop winding down after Stop
    // leaves the state to the loop that replaced it.
    std::uint64_t m_loopSerial = 0;
    // The group the loop of that serial is analysing: a loop replaced by a
    // newer one stops without finishing it, so the group is handed back.
    std::optional<std::pair<std::uint64_t, std::string>> m_loopGroup;
    // Each intent scan takes the next serial: only the latest one clears the
    // intent at its end, even when an older one was for the same group.
    std::uint64_t m_intentSerial = 0;
    std::unordered_map<std::string, platform::Instant> m_lastIntentScanStarted;
};

} // namespace pq::session
