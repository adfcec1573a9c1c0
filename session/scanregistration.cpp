// The groups the browser shows, handed to the session: the whole root level
// at once (replacing the queue), or one group the list opens. Work already
// done is kept: finished snapshots survive, and snapshots of groups that
// leave the queue stay in the working dictionary.
#include <algorithm>

#include "session/backgroundscan.h"
#include "session/pelloquintsession.h"

namespace pq::session {

void PelloquintSession::startHydrationFollowUp(std::int64_t generation, bool thenCount)
{
    startTask(
        [generation, thenCount](std::shared_ptr<PelloquintSession> self, std::stop_token) -> QCoro::Task<> {
            co_await self->hydrateFromCacheIfNeeded(generation);
            if (thenCount) {
                self->updateScanCounters();
                self->recomputeScanFlags();
            }
        },
        thenCount ? "registration hydration and count" : "registration hydration");
}

bool PelloquintSession::isAutoScannable(const std::string& id) const
{
    if (const auto work = m_workByID.find(id);
        work != m_workByID.end() && std::int64_t(work->second.assets.size()) > backgroundScanMaxGroupSize)
        return false;
    if (!isBackgroundScannableGroupID(id))
        return false;
    if (const auto it = m_scanStorage.find(id); it != m_scanStorage.end() && it->second.phase.isFinal())
        return false;
    return true;
}

void PelloquintSession::enqueueScanGroup(std::string id, sources::DedupAssetList assets, QString title)
{
    if (assets.size() < 2)
        return;
    if (m_workByID.count(id)) {
        // A group being analysed or finished is left alone.
        const auto it = m_scanStorage.find(id);
        if (it == m_scanStorage.end() || !it->second.phase.isPending())
            return;
    }
    const auto [earliest, latest] = std::minmax_element(
        assets.begin(), assets.end(),
        [](const sources::DedupAssetRef& a, const sources::DedupAssetRef& b) { return a->creationDate() < b->creationDate(); });
    GroupWorkItem item;
    item.id = id;
    item.title = std::move(title);
    item.start = (*earliest)->creationDate();
    item.end = (*latest)->creationDate();
    item.assets = std::move(assets);

    if (std::find(m_workOrder.begin(), m_workOrder.end(), id) == m_workOrder.end())
        m_workOrder.push_back(id);
    // A pending snapshot keeps its title, dates and photos; only the work
    // item is refreshed.
    if (!m_scanStorage.count(id)) {
        m_scanStorage.insert_or_assign(id, snapshotOf(item, GroupScanPhase::deferred()));
        m_lastUIPublish = m_clock->now();
        setGroupScans(m_scanStorage);
    }
    m_workByID.insert_or_assign(id, std::move(item));
    setScanTotalCount(qint64(m_workOrder.size()));
    recomputeScanFlags();
}

void PelloquintSession::setScanGroups(std::vector<ScanGroupRegistration> groups, QString title,
                                      std::optional<std::string> cacheScopeHint)
{
    setScopeTitle(std::move(title));
    if (cacheScopeHint)
        m_cacheScopeHint = std::move(cacheScopeHint);
    setPowerBudget(currentPowerBudget());

    std::erase_if(groups, [](const ScanGroupRegistration& group) { return group.assets.size() < 2; });
    if (groups.empty())
        return;

    m_userPriorityIDs.clear();
    const bool wasScanning = m_isScanning || m_isIntentScanning;
    if (m_isIntentScanning)
        cancelIntentScan(false);

    std::vector<std::string> order;
    order.reserve(groups.size());
    std::unordered_map<std::string, GroupWorkItem> work;
    GroupScanMap snapshots = m_scanStorage;
    for (ScanGroupRegistration& group : groups) {
        order.push_back(group.id);
        const auto existing = snapshots.find(group.id);
        if (existing == snapshots.end() || !existing->second.phase.isFinal())
            snapshots.insert_or_assign(group.id, snapshotOf(group, GroupScanPhase::deferred()));
        const std::string id = group.id;
        work.insert_or_assign(id, std::move(group));
    }
    if (wasScanning) {
        // The raised generation below ends every analysis in flight; a group
        // that has left the queue would otherwise stay "analysing" for good,
        // and neither the loop nor a request would take it up again.
        for (auto& [id, snapshot] : snapshots) {
            if (snapshot.phase.isActive() && !work.count(id)) {
                snapshot.phase = GroupScanPhase::deferred();
                snapshot.plan.reset();
            }
        }
    }
    m_workOrder = std::move(order);
    m_workByID = std::move(work);
    m_scanStorage = std::move(snapshots);
    setGroupScans(m_scanStorage);
    setScanTotalCount(qint64(m_workOrder.size()));
    updateScanCounters();
    recomputeScanFlags();

    const auto prefixSize = std::int64_t(std::min<std::size_t>(backgroundScanStartupCap, m_workOrder.size()));
    const bool prefixComplete = terminalCountInStartupPrefix() >= prefixSize;
    auto start = [this] {
        setIsPaused(false);
        startBackgroundScanTask(m_scanGeneration, true);
    };

    if (!wasScanning) {
        // A started scan passes over the groups it may not take up by itself.
        if (m_ignoreStartupCap || !prefixComplete) {
            start();
        } else if (m_isPaused) {
            startHydrationFollowUp(m_scanGeneration, true);
        } else {
            setIsPaused(true);
            startHydrationFollowUp(m_scanGeneration, false);
            recomputeScanFlags();
        }
        return;
    }

    ++m_scanGeneration;
    if (m_scanTask)
        m_scanTask->cancel();
    m_scanTask.reset();
    const bool anyAutoScannable = std::any_of(m_workOrder.begin(), m_workOrder.end(),
                                              [this](const std::string& id) { return isAutoScannable(id); });
    if (anyAutoScannable) {
        start();
        return;
    }
    setIsScanning(false);
    setIsPaused(prefixComplete && !m_ignoreStartupCap);
    recomputeScanFlags();
}

} // namespace pq::session
