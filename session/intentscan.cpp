// The runner's scans the user asks for: one group analysed now (opened,
// analysed at once or rescanned), the queue reordered for an opened group
// with the groups it contains, the chain through the user's list, and the
// leaf progress that follows the group being analysed.
#include <algorithm>

#include "session/scanrunner.h"

namespace pq::session {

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
