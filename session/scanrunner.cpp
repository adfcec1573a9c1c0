// The runner's background scan: its state, the loop over the queue, Stop
// and Continue, and what scope changes do to a running loop; then the intent
// scans and the leaf progress.
#include "session/scanrunner.h"

#include <algorithm>
#include <utility>

#include "session/backgroundscan.h"

namespace pq::session {

ScanRunner::ScanRunner(ScanQueue& queue, Host& host, platform::Clock& clock)
    : m_queue(queue), m_host(host), m_clock(clock)
{
}

void ScanRunner::setState(State state)
{
    m_state = state;
    Q_EMIT stateChanged();
}

void ScanRunner::setIntent(std::optional<IntentScanGroup> intent)
{
    m_intent = std::move(intent);
    Q_EMIT intentChanged();
}

void ScanRunner::setCanResume(bool value)
{
    m_canResume = value;
    Q_EMIT canResumeChanged();
}

void ScanRunner::setLeafProgress(std::optional<LeafScanProgress> progress)
{
    m_leafProgress = std::move(progress);
    Q_EMIT leafProgressChanged();
}

void ScanRunner::reset()
{
    ++m_generation;
    if (m_loopTask)
        m_loopTask->cancel();
    m_loopTask.reset();
    cancelIntentScan(false);
    setState(State::idle);
    setCanResume(false);
    m_ignoreStartupCap = false;
    m_userPriorityIDs.clear();
}

void ScanRunner::startFresh()
{
    m_ignoreStartupCap = false;
    start(true);
}

void ScanRunner::startHydration(bool thenCount)
{
    const std::int64_t generation = m_generation;
    m_host.startHeldTask(
        [this, generation, thenCount]([[maybe_unused]] std::shared_ptr<void> hold, std::stop_token) -> QCoro::Task<> {
            co_await m_host.hydrate(generation);
            if (thenCount) {
                m_host.updateScanCounters();
                recomputeFlags();
            }
        },
        thenCount ? "hydration and count" : "hydration");
}

void ScanRunner::regrouped()
{
    const std::int64_t generation = m_generation;
    if (isScanning()) {
        startHydration(false);
        return;
    }
    if (isPaused()) {
        m_host.startHeldTask(
            [this, generation]([[maybe_unused]] std::shared_ptr<void> hold, std::stop_token) -> QCoro::Task<> {
                co_await m_host.hydrate(generation);
                // A new scope or queue meanwhile owns the scan: restarting it
                // here would cancel its loop and leave it marked as scanning.
                if (generation != m_generation)
                    co_return;
                m_host.updateScanCounters();
                if (!m_ignoreStartupCap && !m_queue.empty() && !m_queue.isPrefixComplete())
                    start(false);
                else
                    recomputeFlags();
            },
            "regroup resume");
        return;
    }
    if (!m_ignoreStartupCap && (m_queue.empty() || m_queue.isPrefixComplete())) {
        setState(State::paused);
        startHydration(false);
        recomputeFlags();
        return;
    }
    start(true);
}

void ScanRunner::registered(bool wasBusy)
{
    const bool prefixComplete = m_queue.isPrefixComplete();
    if (!wasBusy) {
        // A started scan passes over the groups it may not take up by itself.
        if (m_ignoreStartupCap || !prefixComplete) {
            start(true);
        } else if (isPaused()) {
            startHydration(true);
        } else {
            setState(State::paused);
            startHydration(false);
            recomputeFlags();
        }
        return;
    }
    // The raised generation ends every analysis in flight.
    ++m_generation;
    if (m_loopTask)
        m_loopTask->cancel();
    m_loopTask.reset();
    const auto& order = m_queue.order();
    if (std::any_of(order.begin(), order.end(), [this](const std::string& id) { return m_queue.isAutoScannable(id); })) {
        start(true);
        return;
    }
    setState(prefixComplete && !m_ignoreStartupCap ? State::paused : State::idle);
    recomputeFlags();
}

void ScanRunner::start(bool hydrateFirst)
{
    setState(State::scanning);
    setCanResume(false);
    if (m_loopTask)
        m_loopTask->cancel();
    // The replaced loop stops without finishing its group, and the new one
    // passes over a group marked as being analysed: give it back, as Stop does.
    if (m_loopGroup) {
        const std::string id = std::exchange(m_loopGroup, std::nullopt)->second;
        const bool forIntent = m_intent && m_intent->groupID.toStdString() == id;
        if (!forIntent && m_queue.requeue(id))
            m_host.publishGroupScans();
    }
    const std::uint64_t serial = ++m_loopSerial;
    const std::int64_t generation = m_generation;
    m_loopTask = m_host.startHeldTask(
        [this, generation, hydrateFirst, serial]([[maybe_unused]] std::shared_ptr<void> hold, std::stop_token stop) -> QCoro::Task<> {
            if (hydrateFirst)
                co_await m_host.hydrate(generation);
            // An outdated loop leaves the state to whoever raised the generation.
            if (generation == m_generation)
                co_await runLoop(generation, stop, serial);
        },
        "background scan");
}

void ScanRunner::pause()
{
    if (m_loopTask)
        m_loopTask->cancel();
    m_loopTask.reset();
    cancelIntentScan(false);
    setState(State::paused);
    m_ignoreStartupCap = false;
    m_userPriorityIDs.clear();
    // The partial work of a group being analysed is dropped.
    m_queue.requeueActive();
    if (m_queue.deferQueued())
        m_host.publishGroupScans();
    setLeafProgress(std::nullopt);
    m_host.publishGroupScans();
    recomputeFlags();
    m_host.updateIdlePhase();
}

void ScanRunner::continueScan()
{
    m_ignoreStartupCap = true;
    m_host.refreshPowerBudget();
    start(false);
    recomputeFlags();
}

void ScanRunner::recomputeFlags()
{
    // Paused, and resumable, only while something is left that the scan
    // takes up: a pause whose groups have all been finished since (restored,
    // planned again, or done by the user's scans) is over.
    const bool left = m_queue.hasScannablePending();
    if (m_state == State::paused && !left)
        setState(State::idle);
    setCanResume(left && !isScanning() && !isIntentScanning());
}

void ScanRunner::takeCapExit(std::int64_t generation, std::uint64_t serial)
{
    if (serial != m_loopSerial)
        return;
    if (generation == m_generation && m_queue.deferQueued())
        m_host.publishGroupScans();
    setState(State::paused);
    recomputeFlags();
    m_host.updateIdlePhase();
}

void ScanRunner::takeCancelExit(std::int64_t generation, std::uint64_t serial)
{
    // After Stop and Continue the new loop owns the state.
    if (generation != m_generation || serial != m_loopSerial)
        return;
    setState(State::paused);
    recomputeFlags();
    m_host.updateIdlePhase();
}

QCoro::Task<> ScanRunner::runLoop(std::int64_t generation, std::stop_token stop, std::uint64_t serial)
{
    // The walk follows the order as it is now; the cap reads the live one.
    const std::vector<std::string> order = m_queue.order();
    for (const std::string& id : order) {
        if (stop.stop_requested()) {
            takeCancelExit(generation, serial);
            co_return;
        }
        if (generation != m_generation)
            co_return;
        const PowerBudget budget = m_host.refreshPowerBudget();
        if (!m_ignoreStartupCap && (m_queue.prefixSize() == 0 || m_queue.isPrefixComplete())) {
            takeCapExit(generation, serial);
            co_return;
        }
        if (budget == PowerBudget::constrained && isPaused())
            co_return;
        const GroupWorkItem* item = m_queue.item(id);
        if (!item || std::int64_t(item->assets.size()) > backgroundScanMaxGroupSize
            || !isBackgroundScannableGroupID(item->autoScanKey()))
            continue;
        const GroupScanSnapshot* snapshot = m_queue.snapshot(id);
        if (!snapshot || !snapshot->phase.isPending())
            continue;
        if (!m_ignoreStartupCap && !m_queue.isInPrefix(id)) {
            takeCapExit(generation, serial);
            co_return;
        }
        m_loopGroup.emplace(serial, id);
        GroupWorkItem work = *item;
        co_await m_host.analyzeGroup(std::move(work), generation, stop);
        if (m_loopGroup && m_loopGroup->first == serial)
            m_loopGroup.reset();
    }
    if (generation != m_generation)
        co_return;
    // Stopped during the last group: the same as a stop seen at the next pass.
    if (stop.stop_requested()) {
        takeCancelExit(generation, serial);
        co_return;
    }
    if (serial != m_loopSerial)
        co_return;
    m_ignoreStartupCap = false;
    setState(State::idle);
    recomputeFlags();
    m_host.updateIdlePhase();
}

// ---- Intent scans.
//
// The runner's scans the user asks for: one group analysed now (opened,
// analysed at once or rescanned), the queue reordered for an opened group
// with the groups it contains, the chain through the user's list, and the
// leaf progress that follows the group being analysed.

void ScanRunner::requestIntentScan(const std::string& groupID, bool rescan)
{
    const GroupWorkItem* work = m_queue.item(groupID);
    const GroupScanSnapshot* found = m_queue.snapshot(groupID);
    if (!work || !found)
        return;
    if (!rescan) {
        if (!found->phase.isPending())
            return;
    } else {
        if (found->phase.isActive())
            return;
        if (m_intent && m_intent->groupID.toStdString() == groupID && m_intentTask)
            return;
        if (const auto last = m_lastIntentScanStarted.find(groupID);
            last != m_lastIntentScanStarted.end() && m_clock.now() - last->second < rescanGuard)
            return;
        m_host.forgetCachedGroup(groupID);
    }
    // Copied now: the cancel below may rewrite the working snapshots.
    GroupScanSnapshot snapshot = *found;
    const GroupWorkItem item = *work;

    const std::int64_t generation = m_generation;
    cancelIntentScan(true);
    const platform::Instant now = m_clock.now();
    m_lastIntentScanStarted.insert_or_assign(groupID, now);

    const auto total = std::max<std::int64_t>(1, std::int64_t(snapshot.assets.size()));
    snapshot.phase = GroupScanPhase::analyzing(0, total);
    snapshot.plan.reset();
    m_queue.store(std::move(snapshot));
    m_host.publishGroupScans();

    const QString groupText = QString::fromStdString(groupID);
    setIntent(IntentScanGroup{groupText, item.title});
    const LeafScanProgress progress{groupText, item.title, 0, total, false};
    if (m_leafProgress != progress) {
        m_lastLeafProgressPublish = now;
        setLeafProgress(progress);
    }
    recomputeFlags();

    IntentRequest request;
    for (const sources::DedupAssetRef& asset : item.assets)
        request.uris.insert(asset->uri());
    request.item = item;
    request.rescan = rescan;
    request.generation = generation;
    request.serial = ++m_intentSerial;
    m_intentTask = m_host.startHeldTask(
        [this, request = std::move(request)](std::shared_ptr<void> hold, std::stop_token stop) {
            return runIntentScan(std::move(hold), std::move(stop), request);
        },
        "intent scan");
}

QCoro::Task<> ScanRunner::runIntentScan(std::shared_ptr<void> hold, std::stop_token stop, IntentRequest request)
{
    // Held weakly through the start delay, like every task that waits; the
    // runner is not touched until the session is held again.
    std::weak_ptr<void> weak = hold;
    platform::Clock* clock = &m_clock;
    hold.reset();
    co_await platform::yieldMainThread();
    // A cancel that cuts the delay short does not end the task: the analysis
    // below sees it.
    co_await clock->sleep(intentStartDelay, stop);
    hold = weak.lock();
    if (!hold)
        co_return;

    if (request.rescan) {
        // A failure leaves stale stacks that the analysis replaces anyway.
        co_await m_host.deleteStoredStacks(request.uris);
    }
    if (request.generation != m_generation)
        co_return;
    const std::string groupID = request.item.id;
    // A commit during the delay may have taken photos out of the group: the
    // scan takes the group as it is now.
    if (const GroupWorkItem* current = m_queue.item(groupID))
        request.item = *current;
    // A scan replaced or stopped during the delay has had its group put back
    // to pending; an analysis started now would mark it "analysing" again
    // and then stop at once, leaving it so for good.
    if (!stop.stop_requested())
        co_await m_host.analyzeGroup(std::move(request.item), request.generation, stop);
    if (request.generation != m_generation)
        co_return;
    if (m_intent && m_intent->groupID.toStdString() == groupID && request.serial == m_intentSerial) {
        m_intentTask.reset();
        setIntent(std::nullopt);
        clearLeafProgress(groupID);
    }
    recomputeFlags();
    m_host.updateIdlePhase();
    resumePriorityScan(request.generation);
}

void ScanRunner::cancelIntentScan(bool requeue)
{
    const std::optional<IntentScanGroup> intent = m_intent;
    if (m_intentTask)
        m_intentTask->cancel();
    m_intentTask.reset();
    if (intent) {
        const std::string id = intent->groupID.toStdString();
        if (requeue && m_queue.requeue(id))
            m_host.publishGroupScans();
        clearLeafProgress(id);
    }
    setIntent(std::nullopt);
}

void ScanRunner::resumePriorityScan(std::int64_t generation)
{
    if (generation != m_generation || isIntentScanning())
        return;
    while (!m_userPriorityIDs.empty()) {
        const std::string id = m_userPriorityIDs.front();
        m_userPriorityIDs.erase(m_userPriorityIDs.begin());
        const auto it = m_queue.snapshots().find(id);
        if (it != m_queue.snapshots().end() && it->second.phase.isPending()) {
            requestIntentScan(id, false);
            return;
        }
    }
}

void ScanRunner::prioritize(const std::vector<std::string>& memberURIs, std::optional<std::string> groupID)
{
    if (memberURIs.empty())
        return;
    const std::optional<std::vector<std::string>> pending = m_queue.prioritize(memberURIs, groupID);
    if (!pending)
        return;
    if (pending->empty()) {
        m_userPriorityIDs.clear();
        return;
    }
    m_userPriorityIDs.assign(pending->begin() + 1, pending->end());
    requestIntentScan(pending->front(), false);
}

void ScanRunner::reportProgress(const LeafScanProgress& progress, bool throttled)
{
    if (m_leafProgress == progress)
        return;
    const platform::Instant now = m_clock.now();
    if (throttled && m_lastLeafProgressPublish && now - *m_lastLeafProgressPublish < leafProgressMinInterval)
        return;
    m_lastLeafProgressPublish = now;
    setLeafProgress(progress);
}

void ScanRunner::clearLeafProgress(const std::string& groupID)
{
    if (!m_leafProgress || m_leafProgress->groupID.toStdString() != groupID)
        return;
    if (const std::optional<std::string> other = m_queue.firstActive(groupID)) {
        const GroupScanSnapshot& snapshot = *m_queue.snapshot(*other);
        setLeafProgress(LeafScanProgress{QString::fromStdString(*other), snapshot.title, snapshot.phase.done(),
                                         snapshot.phase.total(), false});
        return;
    }
    setLeafProgress(std::nullopt);
}

} // namespace pq::session
