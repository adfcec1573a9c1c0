// The session's queue of groups: built from a scope's cluster tree, merged
// on a regroup, dropped on a reset, paused by Stop; its snapshots, counters
// and flags.
#include <algorithm>
#include <utility>

#include "session/backgroundscan.h"
#include "session/pelloquintsession.h"

namespace pq::session {

GroupScanSnapshot PelloquintSession::snapshotOf(const GroupWorkItem& item, GroupScanPhase phase,
                                                std::optional<kit::ReviewPlan> plan)
{
    GroupScanSnapshot snapshot;
    snapshot.id = item.id;
    snapshot.title = item.title;
    snapshot.startDate = item.start;
    snapshot.endDate = item.end;
    snapshot.assets = item.assets;
    snapshot.phase = std::move(phase);
    snapshot.plan = std::move(plan);
    return snapshot;
}

std::vector<const kit::AssetClusterNode*> PelloquintSession::scannableLeaves(const kit::AssetClusterNode& tree)
{
    std::vector<const kit::AssetClusterNode*> leaves;
    for (const kit::AssetClusterNode* leaf : tree.leaves()) {
        if (leaf->assets().size() >= 2)
            leaves.push_back(leaf);
    }
    std::stable_sort(leaves.begin(), leaves.end(), [](const kit::AssetClusterNode* a, const kit::AssetClusterNode* b) {
        return a->endDate() > b->endDate();
    });
    return leaves;
}

const GroupScanSnapshot* PelloquintSession::workingSnapshot(const std::string& id) const
{
    if (const auto it = m_scanStorage.find(id); it != m_scanStorage.end())
        return &it->second;
    if (const auto it = m_groupScans.find(id); it != m_groupScans.end())
        return &it->second;
    return nullptr;
}

void PelloquintSession::buildWorkItems(const std::vector<const kit::AssetClusterNode*>& leaves, bool merge)
{
    std::unordered_map<std::string, GroupWorkItem> work;
    std::vector<std::string> order;
    GroupScanMap snapshots = merge ? m_scanStorage : GroupScanMap{};
    for (const kit::AssetClusterNode* leaf : leaves) {
        sources::DedupAssetList assets;
        assets.reserve(leaf->assets().size());
        for (const kit::AssetRef& asset : leaf->assets()) {
            // The session is only ever handed source assets.
            if (auto dedupAsset = std::dynamic_pointer_cast<sources::DedupAsset>(asset))
                assets.push_back(std::move(dedupAsset));
        }
        GroupWorkItem item;
        item.id = GroupScanSnapshot::groupID(assets);
        item.start = leaf->startDate();
        item.end = leaf->endDate();
        item.title = GroupScanSnapshot::dateRangeTitle(item.start, item.end);
        item.assets = std::move(assets);
        order.push_back(item.id);

        const auto existing = snapshots.find(item.id);
        const bool replace = existing == snapshots.end() || (merge && existing->second.phase.isPending());
        if (replace)
            snapshots.insert_or_assign(item.id, snapshotOf(item, GroupScanPhase::deferred()));
        const std::string id = item.id;
        work.insert_or_assign(id, std::move(item));
    }
    m_workOrder = std::move(order);
    m_workByID = std::move(work);
    m_scanStorage = std::move(snapshots);

    setGroupScans(m_scanStorage);
    setScanTotalCount(qint64(m_workOrder.size()));
    updateScanCounters();
    recomputeScanFlags();
}

void PelloquintSession::beginScope(const kit::AssetClusterNode& tree, QString title,
                                   std::optional<std::string> cacheScopeHint)
{
    resetScan();
    setScopeTitle(std::move(title));
    m_cacheScopeHint = std::move(cacheScopeHint);
    setLastCommit(std::nullopt);
    setCommitError(std::nullopt);
    m_activeGroupID.reset();
    setPlan(std::nullopt);
    setPhase(Phase::idle());
    setPowerBudget(currentPowerBudget());

    const auto leaves = scannableLeaves(tree);
    if (leaves.empty()) {
        setIsScanning(false);
        setScanTotalCount(0);
        return;
    }
    ++m_scanGeneration;
    buildWorkItems(leaves, false);
    setIsPaused(false);
    m_ignoreStartupCap = false;
    startBackgroundScanTask(m_scanGeneration, true);
}

void PelloquintSession::regroupScope(const kit::AssetClusterNode& tree, QString title,
                                     std::optional<std::string> cacheScopeHint)
{
    setScopeTitle(std::move(title));
    if (cacheScopeHint)
        m_cacheScopeHint = std::move(cacheScopeHint);
    setPowerBudget(currentPowerBudget());

    const auto leaves = scannableLeaves(tree);
    if (leaves.empty())
        return;
    buildWorkItems(leaves, true);
    updateScanCounters();

    const std::int64_t generation = m_scanGeneration;
    auto startHydration = [this, generation] {
        startTask(
            [generation](std::shared_ptr<PelloquintSession> self, std::stop_token) -> QCoro::Task<> {
                co_await self->hydrateFromCacheIfNeeded(generation);
            },
            "regroup hydration");
    };
    const auto prefixSize = std::int64_t(std::min<std::size_t>(backgroundScanStartupCap, m_workOrder.size()));
    if (m_isScanning) {
        startHydration();
    } else if (m_isPaused) {
        startTask(
            [generation](std::shared_ptr<PelloquintSession> self, std::stop_token) -> QCoro::Task<> {
                co_await self->hydrateFromCacheIfNeeded(generation);
                // A new scope or queue meanwhile owns the scan: restarting it
                // here would cancel its loop and leave it marked as scanning.
                if (generation != self->m_scanGeneration)
                    co_return;
                self->updateScanCounters();
                const auto size = std::int64_t(std::min<std::size_t>(backgroundScanStartupCap, self->m_workOrder.size()));
                if (!self->m_ignoreStartupCap && !self->m_workOrder.empty()
                    && self->terminalCountInStartupPrefix() < size)
                    self->startBackgroundScanTask(generation, false);
                else
                    self->recomputeScanFlags();
            },
            "regroup resume");
    } else if (!m_ignoreStartupCap && (m_workOrder.empty() || terminalCountInStartupPrefix() >= prefixSize)) {
        setIsPaused(true);
        startHydration();
        recomputeScanFlags();
    } else {
        setIsPaused(false);
        startBackgroundScanTask(generation, true);
    }
}

void PelloquintSession::resetScan()
{
    ++m_scanGeneration;
    if (m_scanTask)
        m_scanTask->cancel();
    m_scanTask.reset();
    cancelIntentScan(false);
    setIsScanning(false);
    setIsPaused(false);
    setCanResumeBackgroundScan(false);
    m_ignoreStartupCap = false;
    m_userPriorityIDs.clear();
    setGroupScans({});
    m_scanStorage.clear();
    m_workByID.clear();
    m_workOrder.clear();
    setScanFinishedCount(0);
    setScanTotalCount(0);
    setGroupsWithStacksCount(0);
    setStartupPrefixTerminalCount(0);
    setCacheHydratedCount(0);
    m_lastUIPublish.reset();
    m_groupsSinceImagePurge = 0;
    if (m_imageSource.purgeMemory)
        m_imageSource.purgeMemory();
    if (!m_activeGroupID) {
        setPlan(std::nullopt);
        setPhase(Phase::idle());
    }
}

void PelloquintSession::cancelIntentScan(bool requeue)
{
    const std::optional<QString> intentID = m_intentScanGroupID;
    if (m_intentTask)
        m_intentTask->cancel();
    m_intentTask.reset();
    if (intentID) {
        const std::string id = intentID->toStdString();
        if (requeue) {
            if (auto it = m_scanStorage.find(id); it != m_scanStorage.end() && it->second.phase.isActive()) {
                it->second.phase = GroupScanPhase::deferred();
                it->second.plan.reset();
                m_lastUIPublish = m_clock->now();
                setGroupScans(m_scanStorage);
            }
        }
        clearLeafProgress(id);
    }
    setIsIntentScanning(false);
    setIntentScanGroupID(std::nullopt);
    setIntentScanTitle(std::nullopt);
}

void PelloquintSession::pauseBackgroundScan()
{
    if (m_scanTask)
        m_scanTask->cancel();
    m_scanTask.reset();
    cancelIntentScan(false);
    setIsScanning(false);
    m_ignoreStartupCap = false;
    m_userPriorityIDs.clear();
    for (const std::string& id : m_workOrder) {
        if (auto it = m_scanStorage.find(id); it != m_scanStorage.end() && it->second.phase.isActive()) {
            // The partial work of the group is dropped.
            it->second.phase = GroupScanPhase::deferred();
            it->second.plan.reset();
        }
    }
    markPendingGroupsDeferred(m_scanGeneration);
    setIsPaused(true);
    setLeafScanProgress(std::nullopt);
    m_lastUIPublish = m_clock->now();
    setGroupScans(m_scanStorage);
    recomputeScanFlags();
    updateIdlePhase();
}

void PelloquintSession::continueBackgroundScan()
{
    m_ignoreStartupCap = true;
    startBackgroundScanTask(m_scanGeneration, false);
}

void PelloquintSession::markPendingGroupsDeferred(std::int64_t generation)
{
    if (generation != m_scanGeneration)
        return;
    bool changed = false;
    for (const std::string& id : m_workOrder) {
        const GroupScanSnapshot* snapshot = workingSnapshot(id);
        if (!snapshot || snapshot->phase.kind() != GroupScanPhase::Kind::queued)
            continue;
        GroupScanSnapshot copy = *snapshot;
        copy.phase = GroupScanPhase::deferred();
        m_scanStorage.insert_or_assign(id, std::move(copy));
        changed = true;
    }
    if (changed) {
        m_lastUIPublish = m_clock->now();
        setGroupScans(m_scanStorage);
    }
}

void PelloquintSession::publishGroupScansThrottled(bool force)
{
    const platform::Instant now = m_clock->now();
    if (!force && m_lastUIPublish && now - *m_lastUIPublish < uiPublishMinInterval)
        return;
    m_lastUIPublish = now;
    setGroupScans(m_scanStorage);
}

void PelloquintSession::recomputeScanFlags()
{
    for (const std::string& id : m_workOrder) {
        const GroupScanSnapshot* snapshot = workingSnapshot(id);
        if (snapshot && snapshot->phase.isPending()) {
            setCanResumeBackgroundScan(!m_isScanning && !m_isIntentScanning);
            return;
        }
    }
    setCanResumeBackgroundScan(false);
}

void PelloquintSession::updateIdlePhase()
{
    if (m_activeGroupID)
        return;
    const bool anyReady = std::any_of(m_groupScans.begin(), m_groupScans.end(), [](const auto& entry) {
        return entry.second.phase.kind() == GroupScanPhase::Kind::ready;
    });
    setPhase(anyReady ? Phase::ready() : Phase::idle());
}

void PelloquintSession::updateScanCounters()
{
    qint64 finished = 0;
    qint64 withStacks = 0;
    for (const auto& [id, snapshot] : m_scanStorage) {
        if (snapshot.phase.isFinal())
            ++finished;
        if (snapshot.phase.kind() == GroupScanPhase::Kind::ready)
            ++withStacks;
    }
    setScanFinishedCount(finished);
    setGroupsWithStacksCount(withStacks);
    setStartupPrefixTerminalCount(terminalCountInStartupPrefix());
}

void PelloquintSession::startBackgroundScanTask(std::int64_t generation, bool hydrateFirst)
{
    setIsScanning(true);
    setIsPaused(false);
    setCanResumeBackgroundScan(false);
    if (m_scanTask)
        m_scanTask->cancel();
    // The replaced loop stops without finishing its group, and the new one
    // passes over a group marked as being analysed: give it back, as Stop does.
    if (m_loopGroup) {
        const std::string id = std::exchange(m_loopGroup, std::nullopt)->second;
        const bool forIntent = m_intentScanGroupID && m_intentScanGroupID->toStdString() == id;
        if (const auto it = m_scanStorage.find(id); !forIntent && it != m_scanStorage.end() && it->second.phase.isActive()) {
            it->second.phase = GroupScanPhase::deferred();
            it->second.plan.reset();
            m_lastUIPublish = m_clock->now();
            setGroupScans(m_scanStorage);
        }
    }
    const std::uint64_t serial = ++m_loopSerial;
    m_scanTask = startTask(
        [generation, hydrateFirst, serial](std::shared_ptr<PelloquintSession> self, std::stop_token stop) -> QCoro::Task<> {
            if (hydrateFirst)
                co_await self->hydrateFromCacheIfNeeded(generation);
            // An outdated task leaves the flags to whoever raised the generation.
            if (generation == self->m_scanGeneration)
                co_await self->runBackgroundScan(generation, stop, serial);
        },
        "background scan");
}

} // namespace pq::session
