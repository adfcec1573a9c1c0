// Scans the user asks for: one group analysed now (opened, analysed at once
// or rescanned), the queue reordered for an opened group with the groups it
// contains, the chain through the user's list, and the small queries the
// scan status header and the list read.
#include <algorithm>
#include <unordered_set>

#include "platform/core/maintask.h"
#include "session/futureresult.h"
#include "session/pelloquintsession.h"
#include "storage/librarysqlitestore.h"

namespace pq::session {

void PelloquintSession::requestIntentScan(const std::string& groupID, bool rescan)
{
    const auto work = m_workByID.find(groupID);
    if (work == m_workByID.end())
        return;
    const GroupScanSnapshot* found = workingSnapshot(groupID);
    if (!found)
        return;
    if (!rescan) {
        if (!found->phase.isPending())
            return;
    } else {
        if (found->phase.isActive())
            return;
        if (m_intentScanGroupID && m_intentScanGroupID->toStdString() == groupID && m_intentTask)
            return;
        const platform::Instant now = m_clock->now();
        if (const auto last = m_lastIntentScanStarted.find(groupID);
            last != m_lastIntentScanStarted.end() && now - last->second < rescanGuard)
            return;
        if (m_cacheEnvelope) {
            const std::size_t removed = std::erase_if(
                m_cacheEnvelope->groups, [&](const storage::CachedGroup& group) { return group.groupKey == groupID; });
            if (removed > 0)
                m_cacheEnvelope->updatedAt = kit::Date{m_clock->wallSecondsSince1970()};
        }
        scheduleCacheSave();
    }
    // Copied now: the cancel below may rewrite the working dictionary.
    GroupScanSnapshot snapshot = *found;
    const GroupWorkItem item = work->second;

    const std::int64_t generation = m_scanGeneration;
    cancelIntentScan(true);
    const platform::Instant now = m_clock->now();
    m_lastIntentScanStarted.insert_or_assign(groupID, now);

    const auto total = std::max<std::int64_t>(1, std::int64_t(snapshot.assets.size()));
    snapshot.phase = GroupScanPhase::analyzing(0, total);
    snapshot.plan.reset();
    m_scanStorage.insert_or_assign(groupID, std::move(snapshot));
    m_lastUIPublish = now;
    setGroupScans(m_scanStorage);

    const QString groupText = QString::fromStdString(groupID);
    setIsIntentScanning(true);
    setIntentScanGroupID(groupText);
    setIntentScanTitle(item.title);

    const LeafScanProgress progress{groupText, item.title, 0, total, false};
    if (m_leafScanProgress != progress) {
        m_lastLeafProgressPublish = now;
        setLeafScanProgress(progress);
    }
    recomputeScanFlags();

    IntentRequest request;
    for (const sources::DedupAssetRef& asset : item.assets)
        request.uris.insert(asset->uri());
    request.item = item;
    request.rescan = rescan;
    request.generation = generation;
    request.serial = ++m_intentSerial;
    m_intentTask = startTask(
        [request = std::move(request)](std::shared_ptr<PelloquintSession> self, std::stop_token stop) {
            return runIntentScan(std::move(self), std::move(stop), request);
        },
        "intent scan");
}

QCoro::Task<> PelloquintSession::runIntentScan(std::shared_ptr<PelloquintSession> self, std::stop_token stop,
                                               IntentRequest request)
{
    // Held weakly through the start delay, like every task that waits.
    std::weak_ptr<PelloquintSession> weak = self;
    platform::Clock* clock = self->m_clock;
    self.reset();
    co_await platform::yieldMainThread();
    // A cancel that cuts the delay short does not end the task: the analysis
    // below sees it.
    co_await clock->sleep(intentStartDelay, stop);
    self = weak.lock();
    if (!self)
        co_return;

    if (request.rescan && self->m_catalogStore) {
        // A failure leaves stale stacks that the analysis replaces anyway.
        co_await settled(self->m_catalogStore->deleteStacks(request.uris));
    }
    if (request.generation != self->m_scanGeneration)
        co_return;
    const std::string groupID = request.item.id;
    // A commit during the delay may have taken photos out of the group: the
    // scan takes the group as it is now.
    if (const auto current = self->m_workByID.find(groupID); current != self->m_workByID.end())
        request.item = current->second;
    // A scan replaced or stopped during the delay has had its group put back
    // to pending; an analysis started now would mark it "analysing" again
    // and then stop at once, leaving it so for good.
    if (!stop.stop_requested())
        co_await self->analyzeGroup(std::move(request.item), request.generation, stop);
    if (request.generation != self->m_scanGeneration)
        co_return;
    if (self->m_intentScanGroupID && self->m_intentScanGroupID->toStdString() == groupID
        && request.serial == self->m_intentSerial) {
        self->m_intentTask.reset();
        self->setIsIntentScanning(false);
        self->setIntentScanGroupID(std::nullopt);
        self->setIntentScanTitle(std::nullopt);
        self->clearLeafProgress(groupID);
    }
    self->recomputeScanFlags();
    self->updateIdlePhase();
    self->resumePriorityScan(request.generation);
}

void PelloquintSession::resumePriorityScan(std::int64_t generation)
{
    if (generation != m_scanGeneration || m_isIntentScanning)
        return;
    while (!m_userPriorityIDs.empty()) {
        const std::string id = m_userPriorityIDs.front();
        m_userPriorityIDs.erase(m_userPriorityIDs.begin());
        const auto it = m_scanStorage.find(id);
        if (it != m_scanStorage.end() && it->second.phase.isPending()) {
            requestIntentScan(id, false);
            return;
        }
    }
}

void PelloquintSession::prioritizeGroup(const std::vector<std::string>& memberURIs, std::optional<std::string> groupID)
{
    if (memberURIs.empty())
        return;
    const std::unordered_set<std::string> members(memberURIs.begin(), memberURIs.end());
    std::vector<std::string> moved;
    std::vector<std::string> kept;
    for (const std::string& id : m_workOrder) {
        bool contained = groupID && id == *groupID;
        if (!contained) {
            if (const auto work = m_workByID.find(id); work != m_workByID.end()) {
                contained = std::all_of(work->second.assets.begin(), work->second.assets.end(),
                                        [&](const sources::DedupAssetRef& asset) { return members.count(asset->uri()) > 0; });
            }
        }
        (contained ? moved : kept).push_back(id);
    }
    if (groupID) {
        if (const auto it = std::find(moved.begin(), moved.end(), *groupID); it != moved.end())
            std::rotate(moved.begin(), it, it + 1);
    }
    if (moved.empty())
        return;

    std::vector<std::string> pending;
    for (const std::string& id : moved) {
        if (const auto it = m_scanStorage.find(id); it != m_scanStorage.end() && it->second.phase.isPending())
            pending.push_back(id);
    }
    moved.insert(moved.end(), kept.begin(), kept.end());
    m_workOrder = std::move(moved);
    if (pending.empty()) {
        m_userPriorityIDs.clear();
        return;
    }
    m_userPriorityIDs.assign(pending.begin() + 1, pending.end());
    requestIntentScan(pending.front(), false);
}

void PelloquintSession::clearLeafProgress(const std::string& groupID)
{
    if (!m_leafScanProgress || m_leafScanProgress->groupID.toStdString() != groupID)
        return;
    for (const std::string& id : m_workOrder) {
        if (id == groupID)
            continue;
        const GroupScanSnapshot* snapshot = workingSnapshot(id);
        if (snapshot && snapshot->phase.isActive()) {
            setLeafScanProgress(LeafScanProgress{QString::fromStdString(id), snapshot->title, snapshot->phase.done(),
                                                 snapshot->phase.total(), false});
            return;
        }
    }
    setLeafScanProgress(std::nullopt);
}

std::optional<PelloquintSession::ScanCounts> PelloquintSession::intentScanProgress() const
{
    if (!m_intentScanGroupID)
        return std::nullopt;
    const GroupScanSnapshot* snapshot = workingSnapshot(m_intentScanGroupID->toStdString());
    if (!snapshot || !snapshot->phase.isActive())
        return std::nullopt;
    return ScanCounts{snapshot->phase.done(), snapshot->phase.total()};
}

std::optional<PelloquintSession::BackgroundAnalysis> PelloquintSession::activeBackgroundAnalysis() const
{
    for (const std::string& id : m_workOrder) {
        const GroupScanSnapshot* snapshot = workingSnapshot(id);
        if (snapshot && snapshot->phase.isActive())
            return BackgroundAnalysis{snapshot->title, snapshot->phase.done(), snapshot->phase.total()};
    }
    return std::nullopt;
}

std::optional<GroupScanSnapshot> PelloquintSession::scanSnapshot(const std::string& groupID) const
{
    if (const GroupScanSnapshot* snapshot = workingSnapshot(groupID))
        return *snapshot;
    return std::nullopt;
}

} // namespace pq::session
