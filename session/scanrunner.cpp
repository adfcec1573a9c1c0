// The runner's background scan: its state, the loop over the queue, Stop
// and Continue, and what scope changes do to a running loop. The intent
// scans and the leaf progress are in intentscan.cpp.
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
    setCanResume(m_queue.hasPending() && !isScanning() && !isIntentScanning());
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
        if (!item || std::int64_t(item->assets.size()) > backgroundScanMaxGroupSize || !isBackgroundScannableGroupID(id))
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

} // namespace pq::session
