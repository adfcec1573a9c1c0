// The session's scopes and queue: a new scope, a regroup, the browser's
// groups, one group the list opens, a reset, photos that left the source,
// and the queries the scan status header and the list read. The queue keeps
// the groups, the runner decides what to scan; here both are told and the
// counters and the publication follow.
#include <algorithm>

#include "platform/core/executors.h"
#include "session/catalogfront.h"
#include "session/dedupcachefront.h"
#include "session/futureresult.h"
#include "session/pelloquintsession.h"

namespace pq::session {

std::vector<GroupWorkItem> PelloquintSession::scopeWorkItems(const kit::AssetClusterNode& tree)
{
    const auto leaves = ScanQueue::scannableLeaves(tree);
    std::vector<GroupWorkItem> items;
    items.reserve(leaves.size());
    for (const kit::AssetClusterNode* leaf : leaves)
        items.push_back(ScanQueue::workItem(*leaf));
    return items;
}

void PelloquintSession::beginScope(const kit::AssetClusterNode& tree, QString title,
                                   std::optional<std::string> cacheScopeHint)
{
    beginScope(scopeWorkItems(tree), std::move(title), std::move(cacheScopeHint));
}

void PelloquintSession::beginScope(std::vector<GroupWorkItem> items, QString title,
                                   std::optional<std::string> cacheScopeHint)
{
    beginScope(ScanOrder::of(std::move(items)), std::move(title), std::move(cacheScopeHint));
}

void PelloquintSession::beginScope(ScanOrder items, QString title, std::optional<std::string> cacheScopeHint)
{
    resetScan();
    setScopeTitle(std::move(title));
    m_cache->setScopeHint(std::move(cacheScopeHint));
    m_commits->clearOutcome();
    m_mirror.reset();
    refreshPowerBudget();

    if (items.empty()) {
        m_scan->setScanTotalCount(0);
        return;
    }
    m_runner->advanceGeneration();
    m_queue.replace(std::move(items), ScanQueue::Replace::fresh);
    publishQueue();
    m_runner->startFresh();
}

void PelloquintSession::regroupScope(const kit::AssetClusterNode& tree, QString title,
                                     std::optional<std::string> cacheScopeHint)
{
    regroupScope(scopeWorkItems(tree), std::move(title), std::move(cacheScopeHint));
}

void PelloquintSession::regroupScope(std::vector<GroupWorkItem> items, QString title,
                                     std::optional<std::string> cacheScopeHint)
{
    regroupScope(ScanOrder::of(std::move(items)), std::move(title), std::move(cacheScopeHint));
}

void PelloquintSession::regroupScope(ScanOrder items, QString title, std::optional<std::string> cacheScopeHint)
{
    setScopeTitle(std::move(title));
    if (cacheScopeHint)
        m_cache->setScopeHint(std::move(cacheScopeHint));
    refreshPowerBudget();

    if (items.empty())
        return;
    // The generation stays: a running scan keeps going over its own copy of
    // the old order.
    m_queue.replace(std::move(items), ScanQueue::Replace::regroup);
    publishQueue();
    m_runner->regrouped();
}

void PelloquintSession::resetScan()
{
    m_runner->reset();
    m_queue.clear();
    announce(m_queue.publish());
    m_scan->setScanFinishedCount(0);
    m_scan->setScanTotalCount(0);
    m_scan->setGroupsWithStacksCount(0);
    m_scan->setStartupPrefixTerminalCount(0);
    m_scan->setCacheHydratedCount(0);
    m_queue.resetThrottle();
    m_groupsSinceImagePurge = 0;
    if (m_imageSource.purgeMemory)
        m_imageSource.purgeMemory();
    m_mirror.clearIfInactive();
}

void PelloquintSession::setScanGroups(std::vector<ScanGroupRegistration> groups, QString title,
                                      std::optional<std::string> cacheScopeHint)
{
    setScopeTitle(std::move(title));
    if (cacheScopeHint)
        m_cache->setScopeHint(std::move(cacheScopeHint));
    refreshPowerBudget();

    std::erase_if(groups, [](const ScanGroupRegistration& group) { return group.assets.size() < 2; });
    if (groups.empty())
        return;

    m_runner->clearPriority();
    const bool wasBusy = m_runner->isBusy();
    if (m_runner->isIntentScanning())
        m_runner->cancelIntentScan(false);
    // A running scan is replaced on a new generation, which ends every
    // analysis in flight: a group that has left the queue would otherwise
    // stay "analysing" for good, and nothing would take it up again.
    m_queue.replace(std::move(groups), ScanQueue::Replace::registration, wasBusy);
    publishQueue();
    m_runner->registered(wasBusy);
}

void PelloquintSession::enqueueScanGroup(std::string id, sources::DedupAssetList assets, QString title,
                                         std::optional<std::string> bucketKey)
{
    if (assets.size() < 2)
        return;
    GroupWorkItem item = ScanQueue::workItem(std::move(id), std::move(assets), std::move(title));
    item.bucketKey = std::move(bucketKey);
    const ScanQueue::Enqueued done = m_queue.enqueue(std::move(item));
    if (done == ScanQueue::Enqueued::nothing)
        return;
    if (done == ScanQueue::Enqueued::withSnapshot)
        publishGroupScans();
    m_scan->setScanTotalCount(qint64(m_queue.order().size()));
    m_runner->recomputeFlags();
}

void PelloquintSession::dropFromGroups(const std::unordered_set<std::string>& uris)
{
    std::vector<std::string> pruned;
    if (!m_queue.dropPhotos(uris, &pruned))
        return;
    updateScanCounters();
    publishGroupScans();
    m_runner->recomputeFlags();
    if (const auto& active = m_mirror.groupID()) {
        if (const auto it = m_queue.snapshots().find(*active); it != m_queue.snapshots().end())
            m_mirror.apply(it->second);
    }
    replanPrunedGroups(pruned);
}

void PelloquintSession::replanPrunedGroups(const std::vector<std::string>& ids)
{
    // What is left of a group after a commit or a deletion shows as a fresh
    // scan would show it, not as a group waiting for its analysis: a group
    // whose photos are all analysed already gets its plan again at once (no
    // image is read). The plan is not cached: the group's id names the
    // photos it had. A running scan takes such groups up itself.
    if (m_runner->isBusy())
        return;
    for (const std::string& id : ids) {
        const GroupWorkItem* work = m_queue.item(id);
        const GroupScanSnapshot* pruned = m_queue.snapshot(id);
        if (!work || !pruned || pruned->assets.size() < 2)
            continue;
        const bool analysed = std::all_of(pruned->assets.begin(), pruned->assets.end(),
                                          [](const sources::DedupAssetRef& a) { return hasCurrentRecord(*a) || a->isUnreadable(); });
        if (!analysed)
            continue;
        kit::AssetList kitAssets;
        for (const sources::DedupAssetRef& asset : pruned->assets)
            if (!asset->isUnreadable())
                kitAssets.push_back(asset);
        const std::int64_t generation = m_runner->generation();
        const sources::DedupAssetList assets = pruned->assets;
        startTask(
            [id, generation, assets, kitAssets = std::move(kitAssets)](std::shared_ptr<PelloquintSession> self,
                                                                       std::stop_token) -> QCoro::Task<> {
                auto planning = platform::runDetached(platform::TaskPriority::userInitiated, [kitAssets] {
                    return kit::ReviewPlan::make(kitAssets, kit::ReviewPlanOptions::defaults());
                });
                std::optional<kit::ReviewPlan> plan = co_await settled(std::move(planning));
                if (!plan)
                    co_return;
                // Only the same pruned group, still waiting, takes it.
                const GroupWorkItem* item = self->m_queue.item(id);
                const GroupScanSnapshot* now = self->m_queue.snapshot(id);
                if (generation != self->m_runner->generation() || !item || !now || !now->phase.isPending()
                    || now->assets != assets)
                    co_return;
                GroupScanSnapshot replanned = *now;
                replanned.phase = plan->recoverableCount() >= 1 ? GroupScanPhase::ready() : GroupScanPhase::empty();
                replanned.plan = std::move(*plan);
                self->m_queue.store(replanned);
                self->publishGroupScans();
                self->updateScanCounters();
                self->m_runner->recomputeFlags();
                if (self->m_mirror.isActive(id))
                    self->m_mirror.apply(replanned);
                else
                    self->updateIdlePhase();
            },
            "replan pruned group");
    }
}

void PelloquintSession::dropRemovedAssets(const std::vector<std::string>& uris)
{
    dropFromGroups(std::unordered_set<std::string>(uris.begin(), uris.end()));
}

std::optional<GroupScanSnapshot> PelloquintSession::scanSnapshot(const std::string& groupID) const
{
    if (const GroupScanSnapshot* snapshot = m_queue.snapshot(groupID))
        return *snapshot;
    return std::nullopt;
}

} // namespace pq::session
