// The session's construction, its published values and their publication,
// its scopes and queue, its caches and the analysis of a group.
#include "session/pelloquintsession.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

#include <QCoreApplication>
#include <QtDebug>

#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "platform/core/worknames.h"
#include "platform/power/powermonitor.h"
#include "session/cachesourceid.h"
#include "session/catalogfront.h"
#include "session/dedupcachefront.h"
#include "session/futureresult.h"
#include "session/groupanalysis.h"
#include "session/legacycachemerge.h"
#include "kit/textkey.h"
#include "sources/contracts/photosdedupasset.h"
#include "storage/cloud/storageroots.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/dedup/identitykeys.h"
#include "storage/dedupstore/dualdedupresultstore.h"
#include "storage/librarysqlitestore.h"

namespace pq::session {

std::shared_ptr<PelloquintSession> PelloquintSession::make(QString cacheSourceId,
                                                          std::shared_ptr<sources::PhotoSourceCatalog> photoSourceCatalog,
                                                          Environment environment)
{
    // The last owner may let go on a worker thread (a task's frame ending
    // there); the session and its stores are torn down on the main thread.
    auto destroy = [](PelloquintSession* session) {
        if (platform::isMainThread())
            delete session;
        else
            platform::postToMainThread([session] { delete session; });
    };
    std::shared_ptr<PelloquintSession> session(
        new PelloquintSession(Passkey{}, std::move(cacheSourceId), std::move(photoSourceCatalog), std::move(environment)),
        destroy);
    session->installRemoteChangeHandler();
    return session;
}

PelloquintSession::PelloquintSession(Passkey, QString cacheSourceId,
                                     std::shared_ptr<sources::PhotoSourceCatalog> photoSourceCatalog,
                                     Environment environment)
    : m_namedScopeTitle(std::move(environment.scopeTitle))
    , m_defaults(&environment.defaults)
    , m_power(&environment.power)
    , m_clock(&environment.clock)
    , m_containerMonitor(&environment.containerMonitor)
    , m_cacheSourceId(std::move(cacheSourceId))
    , m_photoSourceCatalog(std::move(photoSourceCatalog))
{
    // Before the stores open: what earlier command-line runs kept apart
    // joins the shared stores, once.
    LegacyMergeOutcome legacy;
    if (m_cacheSourceId == sessionCacheSourceId()) {
        try {
            legacy = mergeLegacyFolderCache(environment.folders.root(), m_cacheSourceId, *m_clock);
        } catch (const std::exception& e) {
            qInfo("application-support folder unavailable: %s", e.what());
        }
    }

    // The parts the screens await directly hold the session while they run;
    // weakly taken, so that no hold is made of a session already going.
    const KeepAlive keepAlive = [this] { return std::shared_ptr<const void>(weak_from_this().lock()); };
    m_cache = std::make_unique<DedupCacheFront>(
        m_cacheSourceId, environment.folders, *m_clock, *m_containerMonitor, environment.problems,
        [this](HeldTask body, const char* what) { return startHeldTask(std::move(body), what); }, keepAlive);

    m_decisionFront = std::make_unique<DecisionFront>(m_cacheSourceId, environment.folders, *m_defaults, *m_clock,
                                                      *m_containerMonitor,
                                                      environment.problems,
                                                      std::move(environment.cloudIdentifierLookup),
                                                      static_cast<DecisionFront::Host&>(*this));
    m_decisionFront->holdForUnmergedDecisions(legacy);
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { m_decisionFront->finishBeforeExit(); });

    decisions::ReviewDecisionStore& decisionStore = *m_decisionFront->store();
    m_catalog = std::make_unique<CatalogFront>(m_cacheSourceId, environment.folders, decisionStore, *m_clock,
                                               std::move(environment.folderMetadata),
                                               keepAlive);
    m_runner = std::make_unique<ScanRunner>(m_queue, static_cast<ScanRunner::Host&>(*this), *m_clock);
    m_scan = std::make_unique<ScanFront>(m_queue, *m_runner, *m_power, *m_defaults);
    m_commits = std::make_unique<CommitCoordinator>(m_photoSourceCatalog, decisionStore,
                                                    *m_decisionFront->persistence(), *m_cache,
                                                    std::move(environment.statistics), environment.folders, *m_clock,
                                                    static_cast<CommitCoordinator::Host&>(*this));
    m_commits->setProblemBoard(environment.problems);
    connectParts();

    m_scan->setPowerBudget(m_scan->currentPowerBudget());
    m_cache->startMonitorIfNeeded();
}

PelloquintSession::~PelloquintSession()
{
    // Running tasks are left alone: they hold the session while their body
    // runs, and a task not yet begun finds it gone and ends.
    if (!platform::isMainThread())
        qWarning("PelloquintSession destroyed off the main thread");
}

void PelloquintSession::connectParts()
{
    // The stored decisions are known once a load applied them: a commit that
    // never finished is settled then, whoever loaded them. Records put on
    // the photos before the stored decisions are read announce a hydration
    // too: settling then would find nothing to settle, and never look again.
    connect(m_decisionFront->store(), &decisions::ReviewDecisionStore::ratingsHydrateGenerationChanged, this, [this] {
        if (!m_decisionFront->persistence()->knowsStoredState())
            return;
        startTask(
            [](std::shared_ptr<PelloquintSession> self, std::stop_token) -> QCoro::Task<> {
                co_await self->m_commits->reconcileOnceAfterLoad();
            },
            "settle an interrupted commit");
    });
}

platform::TaskHandle PelloquintSession::startHeldTask(HeldTask body, const char* what)
{
    return startTask(
        [body = std::move(body)](std::shared_ptr<PelloquintSession> self, std::stop_token stop) {
            return body(std::move(self), std::move(stop));
        },
        what);
}

// ---- Published values.

QString PelloquintSession::scopeTitle() const
{
    return m_scopeOwner && m_scopeTitleOf ? m_scopeTitleOf() : m_namedScopeTitle;
}

void PelloquintSession::followScope(const QObject& owner, std::function<QString()> title)
{
    m_scopeOwner = &owner;
    m_scopeTitleOf = std::move(title);
    Q_EMIT scopeTitleChanged();
}

void PelloquintSession::followScope(const QObject& owner, ScopeChanges& changes, std::function<QString()> title)
{
    followScope(owner, std::move(title));
    changes.follow([weak = weak_from_this()](ScopeChange change) {
        if (const auto self = weak.lock())
            self->takeScopeChange(std::move(change));
    });
}

void PelloquintSession::announce(GroupScanChanges changes)
{
    Q_EMIT groupScansChanged();
    Q_EMIT groupScanSnapshotsChanged(changes);
    m_scan->countsPublished();
}

void PelloquintSession::publishGroupScans()
{
    announce(m_queue.publish(m_clock->now()));
}

void PelloquintSession::publishGroupScansThrottled(bool force)
{
    const platform::Instant now = m_clock->now();
    if (force)
        announce(m_queue.publish(now));
    else if (std::optional<GroupScanChanges> changes = m_queue.publishThrottled(now))
        announce(std::move(*changes));
}

void PelloquintSession::publishQueue()
{
    announce(m_queue.publish());
    m_runner->recomputeFlags();
}

void PelloquintSession::publishQueueSoon()
{
    if (std::exchange(m_queuePublishPosted, true))
        return;
    platform::postToMainThread([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self)
            return;
        self->m_queuePublishPosted = false;
        self->publishQueue();
    });
}

void PelloquintSession::updateScanCounters()
{
    // The counts go out with the groups they count.
    if (m_queue.counts() != m_queue.publishedCounts())
        publishGroupScans();
}

void PelloquintSession::setPhase(Phase value)
{
    m_phase = std::move(value);
    Q_EMIT phaseChanged();
}

void PelloquintSession::updateIdlePhase()
{
    const GroupScanMap& published = m_queue.published();
    const bool anyReady = std::any_of(published.begin(), published.end(), [](const auto& entry) {
        return entry.second.phase.kind() == GroupScanPhase::Kind::ready;
    });
    setPhase(anyReady ? Phase::ready() : Phase::idle());
}

PowerBudget PelloquintSession::refreshPowerBudget()
{
    return m_scan->refreshPowerBudget();
}

QCoro::Task<> PelloquintSession::settleInterruptedCommit()
{
    return m_commits->reconcileOnceAfterLoad();
}

QCoro::Task<> PelloquintSession::deleteStoredStacks(std::set<std::string> uris)
{
    return m_catalog->deleteStacks(std::move(uris));
}

// ---- Scopes and the queue.
//
// The session's scopes and queue: a new scope, a regroup, the browser's
// groups, one group the list opens, a reset, photos that left the source,
// and the queries the scan status header and the list read. The queue keeps
// the groups, the runner decides what to scan; here both are told and the
// counters and the publication follow.

std::vector<GroupWorkItem> PelloquintSession::scopeWorkItems(const kit::AssetClusterNode& tree)
{
    const auto leaves = ScanQueue::scannableLeaves(tree);
    std::vector<GroupWorkItem> items;
    items.reserve(leaves.size());
    for (const kit::AssetClusterNode* leaf : leaves)
        items.push_back(ScanQueue::workItem(*leaf));
    return items;
}

ScanOrder PelloquintSession::scopeOrder(const kit::AssetClusterNode& tree, const GroupScanMap& known)
{
    ScanOrder order = ScanOrder::of(scopeWorkItems(tree));
    ScanQueue::prepare(order, known);
    return order;
}

namespace {

// What the queue let go of, freed on a worker: for a scope of 20,000 groups
// that alone would be a long turn.
void dropAside(ScanOrder leftovers)
{
    if (leftovers.ids.empty() && leftovers.items.empty() && leftovers.prepared.empty())
        return;
    platform::releaseOnWorker(std::move(leftovers));
}

} // namespace

void PelloquintSession::beginScope(const kit::AssetClusterNode& tree, std::optional<std::string> cacheScopeHint)
{
    beginScope(scopeWorkItems(tree), std::move(cacheScopeHint));
}

void PelloquintSession::beginScope(std::vector<GroupWorkItem> items, std::optional<std::string> cacheScopeHint)
{
    beginScope(ScanOrder::of(std::move(items)), std::move(cacheScopeHint));
}

void PelloquintSession::beginScope(ScanOrder items, std::optional<std::string> cacheScopeHint)
{
    resetScan();
    // The title is the scope's; its groups arriving announce it.
    Q_EMIT scopeTitleChanged();
    m_cache->setScopeHint(std::move(cacheScopeHint));
    m_commits->clearOutcome();
    setPhase(Phase::idle());
    refreshPowerBudget();

    if (items.empty())
        return;
    m_runner->advanceGeneration();
    dropAside(m_queue.replace(std::move(items), ScanQueue::Replace::fresh));
    publishQueue();
    m_runner->startFresh();
}

void PelloquintSession::regroupScope(const kit::AssetClusterNode& tree, std::optional<std::string> cacheScopeHint)
{
    regroupScope(scopeWorkItems(tree), std::move(cacheScopeHint));
}

void PelloquintSession::regroupScope(std::vector<GroupWorkItem> items, std::optional<std::string> cacheScopeHint)
{
    regroupScope(ScanOrder::of(std::move(items)), std::move(cacheScopeHint));
}

void PelloquintSession::regroupScope(ScanOrder items, std::optional<std::string> cacheScopeHint)
{
    Q_EMIT scopeTitleChanged();
    if (cacheScopeHint)
        m_cache->setScopeHint(std::move(cacheScopeHint));
    refreshPowerBudget();

    if (items.empty())
        return;
    // The generation stays: a running scan keeps going over its own copy of
    // the old order.
    dropAside(m_queue.replace(std::move(items), ScanQueue::Replace::regroup));
    // A library's groups are taken in here and handed to the screens in the
    // next turn: each is a turn's work. The flags follow the queue now.
    publishQueueSoon();
    m_runner->recomputeFlags();
    m_runner->regrouped();
}

void PelloquintSession::resetScan()
{
    m_runner->reset();
    m_queue.clear();
    announce(m_queue.publish());
    m_queue.resetThrottle();
    m_groupsSinceImagePurge = 0;
    if (m_imageSource.purgeMemory)
        m_imageSource.purgeMemory();
    setPhase(Phase::idle());
}

void PelloquintSession::setScanGroups(std::vector<ScanGroupRegistration> groups,
                                      std::optional<std::string> cacheScopeHint)
{
    Q_EMIT scopeTitleChanged();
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
    dropAside(m_queue.replace(std::move(groups), ScanQueue::Replace::registration, wasBusy));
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
    enqueueWorkItem(std::move(item));
}

void PelloquintSession::enqueueWorkItem(GroupWorkItem item)
{
    if (item.assets.size() < 2)
        return;
    const ScanQueue::Enqueued done = m_queue.enqueue(std::move(item));
    if (done == ScanQueue::Enqueued::nothing)
        return;
    if (done == ScanQueue::Enqueued::withSnapshot)
        publishGroupScans();
    else
        updateScanCounters();
    m_runner->recomputeFlags();
}

void PelloquintSession::dropFromGroups(const std::unordered_set<std::string>& uris)
{
    // The screens showing them let go at once, and only here: the scope that
    // owns the groups lets the photos go in the turn it shows them gone and
    // names them as a commit's then (ScopeChange::leftByCommit). Without one
    // the queue lets them go here.
    if (!uris.empty())
        Q_EMIT photosGone(std::vector<std::string>(uris.begin(), uris.end()));
    if (!m_scopeOwner)
        removeFromGroups(uris);
    // One way out for every photo a commit moved: whoever shows the scope
    // takes them out the same way as photos gone from the source.
    Q_EMIT photosLeft(std::vector<std::string>(uris.begin(), uris.end()));
}

void PelloquintSession::dropRemovedAssets(const std::vector<std::string>& uris)
{
    if (!uris.empty())
        Q_EMIT photosGone(uris);
    removeFromGroups(std::unordered_set<std::string>(uris.begin(), uris.end()));
}

void PelloquintSession::removeFromGroups(const std::unordered_set<std::string>& uris)
{
    std::vector<std::string> pruned;
    if (!m_queue.dropPhotos(uris, &pruned, &m_unstacked))
        return;
    for (const std::string& uri : uris)
        m_unstacked.erase(uri);
    publishGroupScans();
    m_runner->recomputeFlags();
    replanPrunedGroups(pruned);
}

void PelloquintSession::takeScopeChange(ScopeChange change)
{
    // The photos that left go first: the groups that held them are pruned
    // before the new groups come in. Those a commit moved were told of as
    // it ended.
    if (!change.left.empty()) {
        const std::unordered_set<std::string> told(change.leftByCommit.begin(), change.leftByCommit.end());
        std::vector<std::string> untold;
        for (const std::string& uri : change.left)
            if (!told.contains(uri))
                untold.push_back(uri);
        if (!untold.empty())
            Q_EMIT photosGone(untold);
        removeFromGroups(std::unordered_set<std::string>(change.left.begin(), change.left.end()));
    }
    storeScopeChange(change);
    switch (change.kind) {
    case ScopeChange::Kind::photos:
        break;
    case ScopeChange::Kind::cleared:
        resetScan();
        break;
    case ScopeChange::Kind::loaded:
        beginScope(std::move(change.order), std::move(change.scopeKey));
        break;
    case ScopeChange::Kind::regrouped:
        regroupScope(std::move(change.order), std::move(change.scopeKey));
        break;
    case ScopeChange::Kind::partitioned:
        setScanGroups(std::move(change.groups), std::move(change.scopeKey));
        break;
    case ScopeChange::Kind::level:
        for (GroupWorkItem& item : change.groups)
            enqueueWorkItem(std::move(item));
        break;
    }
}

void PelloquintSession::storeScopeChange(ScopeChange& change)
{
    // Stored under the scope the change belongs to, whatever is selected
    // when the tasks run.
    const std::string scopeKey = change.scopeKey.value_or(std::string());
    if (change.kind == ScopeChange::Kind::partitioned && change.scopeKey) {
        startTask(
            [scopeKey, axis = change.axis, groups = std::move(change.axisGroups)](
                std::shared_ptr<PelloquintSession> self, std::stop_token) mutable -> QCoro::Task<> {
                auto saving = self->m_catalog->saveAxisGroups(std::move(scopeKey), axis, std::move(groups));
                co_await std::move(saving);
            },
            "axis groups save");
    }
    if (!change.left.empty()) {
        startTask(
            [uris = change.left](std::shared_ptr<PelloquintSession> self, std::stop_token) -> QCoro::Task<> {
                auto removing = self->m_catalog->removeAssets(uris);
                co_await std::move(removing);
            },
            "catalog removal");
    }
    if (change.joined.empty())
        return;
    startTask(
        [assets = change.joined](std::shared_ptr<PelloquintSession> self, std::stop_token) -> QCoro::Task<> {
            auto loading = self->m_catalog->loadImageInfo(assets);
            co_await std::move(loading);
            // Photos that came back are stacked with their neighbours again
            // from what was stored of them, as removals are.
            std::vector<std::string> uris;
            uris.reserve(assets.size());
            for (const sources::DedupAssetRef& asset : assets)
                uris.push_back(asset->uri());
            self->replanGroupsHolding(uris);
        },
        "image info");
    if (change.scopeKey) {
        startTask(
            [assets = change.joined, scopeKey](std::shared_ptr<PelloquintSession> self,
                                               std::stop_token) -> QCoro::Task<> {
                auto rebuilding = self->m_catalog->rebuildAxisIndex(assets, scopeKey);
                co_await std::move(rebuilding);
            },
            "axis index");
    }
}

bool PelloquintSession::holdsUnstacked(const sources::DedupAssetList& assets) const
{
    return !m_unstacked.empty() && std::any_of(assets.begin(), assets.end(), [this](const sources::DedupAssetRef& asset) {
        return m_unstacked.count(asset->uri()) > 0;
    });
}

void PelloquintSession::persistPlanOf(const GroupScanSnapshot& snapshot)
{
    startTask(
        [snapshot](std::shared_ptr<PelloquintSession> self, std::stop_token) -> QCoro::Task<> {
            co_await self->m_catalog->persistStacks(snapshot);
            // Stored: the catalog's stacks stand for these photos again.
            for (const sources::DedupAssetRef& asset : snapshot.assets)
                self->m_unstacked.erase(asset->uri());
        },
        "persist stacks");
}

void PelloquintSession::replanPrunedGroups(const std::vector<std::string>& ids)
{
    // What is left of a group after a commit or a deletion shows as a fresh
    // scan would show it, not as a group waiting for its analysis: a group
    // whose photos are all analysed already gets its plan again at once (no
    // image is read), also while a scan runs, which may not come back to it
    // (its id may leave the queue with the next regroup). Its stacks go to
    // the catalog, where the groups the browser makes next find them; its
    // id names the photos it had, so the dedup cache does not take it.
    bool finishedAny = false;
    for (const std::string& id : ids) {
        const GroupWorkItem* work = m_queue.item(id);
        const GroupScanSnapshot* pruned = m_queue.snapshot(id);
        if (!work || !pruned)
            continue;
        if (pruned->assets.size() < 2) {
            // Nothing is left to stack: the group is finished now, not left
            // waiting for an analysis that could find nothing (the scan would
            // show as paused over it). The catalog drops its old stacks.
            GroupScanSnapshot finished = *pruned;
            kit::AssetList kitAssets;
            for (const sources::DedupAssetRef& asset : finished.assets)
                if (!asset->isUnreadable())
                    kitAssets.push_back(asset);
            finished.plan.emplace(std::vector<kit::ReviewCluster>{}, kit::AssetClusterNode(kitAssets, {}));
            finished.phase = GroupScanPhase::empty();
            m_queue.store(finished);
            persistPlanOf(finished);
            finishedAny = true;
            continue;
        }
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
        kit::PhotoMarks marks = m_decisionFront->store()->marks(kitAssets);
        std::erase_if(m_replans, [](const platform::TaskHandle& task) { return task.isFinished(); });
        m_replans.push_back(startTask(
            [id, generation, assets, kitAssets = std::move(kitAssets),
             marks = std::move(marks)](std::shared_ptr<PelloquintSession> self, std::stop_token) -> QCoro::Task<> {
                auto planning = platform::runDetached(platform::TaskPriority::userInitiated, [kitAssets, marks] {
                    return kit::ReviewPlan::make(kitAssets, kit::ReviewPlanOptions::defaults(), marks);
                });
                std::optional<kit::ReviewPlan> plan = co_await settled(std::move(planning));
                if (!plan)
                    co_return;
                // Only the same pruned group, still waiting, takes it.
                const GroupScanSnapshot* now = self->m_queue.snapshot(id);
                if (generation != self->m_runner->generation() || !now || !now->phase.isPending()
                    || now->assets != assets)
                    co_return;
                GroupScanSnapshot replanned = *now;
                replanned.phase = plan->recoverableCount() >= 1 ? GroupScanPhase::ready() : GroupScanPhase::empty();
                replanned.plan = std::move(*plan);
                self->m_queue.store(replanned);
                self->publishGroupScans();
                self->m_runner->recomputeFlags();
                self->updateIdlePhase();
                self->persistPlanOf(replanned);
            },
            "replan pruned group"));
    }
    if (finishedAny) {
        publishGroupScans();
        m_runner->recomputeFlags();
        updateIdlePhase();
    }
}

void PelloquintSession::replanGroupsHolding(const std::vector<std::string>& uris)
{
    if (uris.empty())
        return;
    const std::unordered_set<std::string> joined(uris.begin(), uris.end());
    std::vector<std::string> ids;
    for (const std::string& id : m_queue.order()) {
        const GroupScanSnapshot* snapshot = m_queue.snapshot(id);
        if (snapshot && snapshot->phase.isPending()
            && std::any_of(snapshot->assets.begin(), snapshot->assets.end(),
                           [&](const sources::DedupAssetRef& asset) { return joined.contains(asset->uri()); }))
            ids.push_back(id);
    }
    replanPrunedGroups(ids);
}

bool PelloquintSession::isReplanning() const
{
    return std::any_of(m_replans.begin(), m_replans.end(),
                       [](const platform::TaskHandle& task) { return !task.isFinished(); });
}

std::optional<GroupScanSnapshot> PelloquintSession::scanSnapshot(const std::string& groupID) const
{
    if (const GroupScanSnapshot* snapshot = m_queue.snapshot(groupID))
        return *snapshot;
    return std::nullopt;
}

// ---- The caches.
//
// The session and its caches: pending groups restored from the dedup cache
// (or, without it, from the catalog's stacks), finished groups recorded, the
// cloud copies attached, and a reload after another machine changed the
// mirrored files.

namespace {

// A pending group with its cached form, for the worker that restores it.
struct CachedGroupRestore {
    std::string id;
    GroupWorkItem item;
    std::optional<storage::CachedGroup> cached;
};

bool samePhotos(const sources::DedupAssetList& a, const sources::DedupAssetList& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const sources::DedupAssetRef& x, const sources::DedupAssetRef& y) { return x->uri() == y->uri(); });
}

} // namespace

void PelloquintSession::installRemoteChangeHandler()
{
    // Held weakly: the monitor outlives sessions.
    std::weak_ptr<PelloquintSession> weak = weak_from_this();
    m_containerMonitor->onRemoteChange = [weak] {
        if (const auto session = weak.lock()) {
            session->startTask([](std::shared_ptr<PelloquintSession> self, std::stop_token) -> QCoro::Task<> {
                co_await self->reloadFromRemote();
            }, "dedup cache remote reload");
        }
    };
}

void PelloquintSession::forgetCachedGroup(const std::string& groupID)
{
    m_cache->forgetGroup(groupID);
}

platform::KeptTask<> PelloquintSession::hydrateFromCacheIfNeeded(std::int64_t generation)
{
    if (!m_cache->isLoaded())
        co_await m_cache->loadIfNeeded(false);
    if (generation != m_runner->generation())
        co_return;
    platform::nameWork("cache hydration");
    // Shared with the queue: a large order is not copied.
    const std::shared_ptr<const std::vector<std::string>> shared = m_queue.sharedOrder();
    const std::vector<std::string>& order = *shared;
    auto isPendingNow = [this](const std::string& id) {
        const auto it = m_queue.snapshots().find(id);
        return it != m_queue.snapshots().end() && it->second.phase.isPending();
    };

    std::int64_t restored = 0;
    // The groups go in batches of about a slice of photos: a worker restores
    // a batch's cached stacks, and the main thread takes the plans, so that
    // no turn grows with the library.
    for (std::size_t next = 0; next < order.size();) {
        if (generation != m_runner->generation())
            co_return;
        auto batch = std::make_shared<std::vector<CachedGroupRestore>>();
        storage::CloudIdentifierMap cloud;
        {
            // The envelope as it is now; an analysis may change it between batches.
            const auto& envelope = m_cache->envelope();
            const bool accepted = envelope && isAcceptedCacheEnvelope(*envelope, m_cacheSourceId);
            static const std::unordered_map<std::string, std::size_t> none;
            const auto& cachedByKey = accepted ? m_cache->groupsByKey() : none;
            std::size_t photos = 0;
            while (next < order.size() && photos < CatalogFront::hydrationSlice) {
                const std::string& id = order[next++];
                const GroupWorkItem* work = m_queue.item(id);
                if (!work || !isPendingNow(id))
                    continue;
                CachedGroupRestore& entry = batch->emplace_back(CachedGroupRestore{id, *work, std::nullopt});
                photos += work->assets.size();
                const auto cached = cachedByKey.find(kit::composedText(id));
                if (cached == cachedByKey.end())
                    continue;
                entry.cached = envelope->groups[cached->second];
                for (const auto& asset : work->assets)
                    if (const std::string* token = storage::mappedCloudIdentifier(asset->uri(), cloudTokenByLocal()))
                        cloud.try_emplace(asset->uri(), *token);
            }
        }
        if (batch->empty())
            continue;
        kit::AssetList batchAssets;
        for (const CachedGroupRestore& entry : *batch)
            batchAssets.insert(batchAssets.end(), entry.item.assets.begin(), entry.item.assets.end());
        auto restoring = platform::runDetached(platform::TaskPriority::userInitiated,
                                               [batch = std::shared_ptr<const std::vector<CachedGroupRestore>>(batch),
                                                cloud = std::move(cloud), memo = m_catalog->folderMetadata(),
                                                marks = m_decisionFront->store()->marks(batchAssets)] {
                                                   auto plans = std::make_shared<std::vector<std::optional<kit::ReviewPlan>>>();
                                                   plans->reserve(batch->size());
                                                   for (const CachedGroupRestore& entry : *batch) {
                                                       // A file that holds another picture since the group
                                                       // was cached: its stacks are the old picture's.
                                                       const bool replaced =
                                                           entry.cached
                                                           && std::any_of(entry.item.assets.begin(), entry.item.assets.end(),
                                                                          [&](const sources::DedupAssetRef& asset) {
                                                                              return isContentReplaced(*asset, *memo);
                                                                          });
                                                       plans->push_back(entry.cached && !replaced
                                                                            ? storage::DedupCacheEnvelope::restoreStacks(
                                                                                  *entry.cached, entry.item.assets, cloud, marks)
                                                                            : std::nullopt);
                                                   }
                                                   return plans;
                                               });
        const auto plans = co_await settled(std::move(restoring));
        platform::nameWork("cache hydration");
        if (generation != m_runner->generation())
            co_return;
        for (std::size_t i = 0; i < batch->size(); ++i) {
            const std::string& id = (*batch)[i].id;
            const GroupWorkItem& item = (*batch)[i].item;
            std::optional<kit::ReviewPlan> plan;
            if (plans && *plans)
                plan = std::move((**plans)[i]);
            bool planned = false;
            if (!plan) {
                // The catalog's stacks only stand for the group when every photo
                // has a current record: a photo added since must be analysed.
                co_await m_catalog->loadImageInfo(item.assets);
                platform::nameWork("cache hydration");
                if (generation != m_runner->generation())
                    co_return;
                const bool allCurrent = std::all_of(item.assets.begin(), item.assets.end(),
                                                    [](const sources::DedupAssetRef& a) { return hasCurrentRecord(*a); });
                if (!allCurrent)
                    continue;
                // And only when they are its whole story: no stored stack reaches
                // beyond the group, and none of its photos lost its stack since
                // (the catalog then holds nothing for them).
                CatalogFront::GroupStacks stored;
                if (!holdsUnstacked(item.assets)) {
                    stored = co_await m_catalog->loadGroupStacks(item.assets);
                    if (generation != m_runner->generation())
                        co_return;
                } else {
                    stored.whole = false;
                }
                if (stored.whole && stored.plan) {
                    plan = std::move(stored.plan);
                } else {
                    // Otherwise the group is planned from the records, as its
                    // analysis would plan it, without reading an image.
                    kit::AssetList kitAssets;
                    for (const sources::DedupAssetRef& asset : item.assets)
                        if (!asset->isUnreadable())
                            kitAssets.push_back(asset);
                    kit::PhotoMarks marks = m_decisionFront->store()->marks(kitAssets);
                    auto planning = platform::runDetached(platform::TaskPriority::userInitiated,
                                                          [kitAssets, marks = std::move(marks)] {
                        return kit::ReviewPlan::make(kitAssets, kit::ReviewPlanOptions::defaults(), marks);
                    });
                    plan = co_await settled(std::move(planning));
                    if (generation != m_runner->generation())
                        co_return;
                    planned = plan.has_value();
                }
            }
            // The group may have been taken up meanwhile (an intent scan).
            if (!plan || !isPendingNow(id))
                continue;
            // Or a commit took photos out of it while the plan was made: the
            // plan holds photos that are gone, so the group waits for analysis.
            if (const GroupWorkItem* now = m_queue.item(id); !now || !samePhotos(now->assets, item.assets))
                continue;

            const GroupScanPhase phase =
                plan->recoverableCount() <= 0 ? GroupScanPhase::empty() : GroupScanPhase::ready();
            m_queue.store(ScanQueue::snapshotOf(item, phase, std::move(plan)));
            ++restored;
            // A plan made here is kept as an analysis keeps its plan.
            if (planned)
                recordGroupInCache(id);
        }
    }
    if (restored == 0)
        co_return;
    m_queue.countRestored(restored);
    publishGroupScans();
    m_runner->recomputeFlags();
    updateIdlePhase();
}

void PelloquintSession::recordGroupInCache(const std::string& groupID)
{
    const auto it = m_queue.snapshots().find(groupID);
    if (it == m_queue.snapshots().end())
        return;
    // A photo gave no image: the group is not final for the caches.
    if (hasMissingImages(groupID))
        return;
    if (!m_cache->record(it->second, cloudTokenByLocal()))
        return;
    persistPlanOf(it->second);
}

QCoro::Task<> PelloquintSession::attachCloud(sources::DedupAssetList assets)
{
    return attachCloud(std::make_shared<const sources::DedupAssetList>(std::move(assets)));
}

platform::KeptTask<> PelloquintSession::attachCloud(std::shared_ptr<const sources::DedupAssetList> assets)
{
    m_cache->startMonitorIfNeeded();
    m_cache->attachCloudIfAvailable();
    co_await m_decisionFront->attachCloud(std::move(assets));
}

QCoro::Task<bool> PelloquintSession::refreshCloudIdentity(sources::DedupAssetList assets,
                                                          std::function<bool()> stillCurrent)
{
    return refreshCloudIdentity(std::make_shared<const sources::DedupAssetList>(std::move(assets)),
                                std::move(stillCurrent));
}

platform::KeptTask<bool> PelloquintSession::refreshCloudIdentity(std::shared_ptr<const sources::DedupAssetList> photos,
                                                                 std::function<bool()> stillCurrent)
{
    // The photos' identifiers are gathered on the worker too: a library's
    // list is not walked on the main thread.
    auto making = platform::runDetached(platform::TaskPriority::utility,
                                        [photos, lookup = m_decisionFront->cloudIdentifierLookup()] {
                                            std::vector<std::string> localIdentifiers;
                                            for (const auto& asset : *photos)
                                                if (const auto* photo =
                                                        dynamic_cast<const sources::PhotosDedupAsset*>(asset.get()))
                                                    localIdentifiers.push_back(photo->libraryAsset()->localIdentifier);
                                            // A failing library call leaves every photo without a cloud
                                            // identity. By pointer: a future hands its value out by copy.
                                            try {
                                                return std::make_shared<decisions::PhotosCloudIdentitySnapshot>(
                                                    decisions::PhotosCloudIdentitySnapshot::make(localIdentifiers,
                                                                                                 lookup));
                                            } catch (const std::exception&) {
                                                return std::make_shared<decisions::PhotosCloudIdentitySnapshot>(
                                                    decisions::PhotosCloudIdentitySnapshot::empty());
                                            }
                                        });
    const std::shared_ptr<decisions::PhotosCloudIdentitySnapshot> made = co_await making;
    co_await platform::resumeOnMainThread();
    decisions::PhotosCloudIdentitySnapshot snapshot = std::move(*made);
    if (stillCurrent && !stillCurrent())
        co_return false;
    platform::nameWork("cloud identity");
    m_decisionFront->setCloudIdentity(std::move(snapshot));
    auto attaching = attachCloud(photos);
    co_await std::move(attaching);
    co_return true;
}

platform::KeptTask<> PelloquintSession::settleScope(std::shared_ptr<const sources::DedupAssetList> assets)
{
    auto attaching = attachCloud(assets);
    co_await std::move(attaching);
    auto loading = m_catalog->loadImageInfo(std::move(assets));
    co_await std::move(loading);
}

platform::KeptTask<> PelloquintSession::reloadFromRemote(std::shared_ptr<const sources::DedupAssetList> assets)
{
    m_cache->startMonitorIfNeeded();
    m_cache->attachCloudIfAvailable();
    const bool reloaded = co_await m_decisionFront->reload(std::move(assets));
    if (!reloaded)
        co_return;
    co_await m_cache->loadIfNeeded(true);
    co_await hydrateFromCacheIfNeeded(m_runner->generation());
}

// ---- Group analysis.
//
// One group's analysis: every photo brought to a current record, the review
// plan built, progress and result published.
//
// Photos are analysed several at a time on the utility pool (the window of
// analyses below), but their results are taken in list order, so records,
// catalog writes and progress appear exactly as a one-by-one run would
// publish them.

namespace {

using AnalysisResult = std::optional<kit::ImageInfo>;

QFuture<AnalysisResult> startAnalysis(const ImageSource& source, const sources::DedupAssetRef& asset)
{
    // The analysis works on the record as it is now; the main thread alone
    // writes the result back.
    std::shared_ptr<const kit::ImageInfo> existing = asset->imageInfo();
    QFuture<ImageRef> image;
    if (source.request) {
        image = source.request(asset, analysisImagePixelSize);
    } else {
        QPromise<ImageRef> none;
        none.start();
        none.addResult(ImageRef{});
        none.finish();
        image = none.future();
    }
    return platform::continueOnPool(std::move(image), platform::TaskPriority::utility,
                                    [existing = std::move(existing)](ImageRef bitmap) -> AnalysisResult {
                                        if (!bitmap || bitmap->isEmpty())
                                            return std::nullopt;
                                        return sharedAnalyzer().analyze(*bitmap, existing.get());
                                    });
}

// The analyses of a group's photos: each is started up to `width` photos
// ahead of the one whose result is taken next. A photo with a current record
// when its turn to start comes is not analysed.
class AnalysisWindow {
public:
    AnalysisWindow(const ImageSource& source, const sources::DedupAssetList& assets, std::size_t width)
        : m_source(source), m_assets(assets), m_width(width), m_jobs(assets.size())
    {
    }

    // The analysis of photo `index` if one was started, after starting the
    // ones ahead of it that fit into the window.
    std::optional<QFuture<AnalysisResult>> take(std::size_t index)
    {
        while (m_next < m_assets.size() && m_inFlight < m_width) {
            if (!hasCurrentRecord(*m_assets[m_next])) {
                m_jobs[m_next] = startAnalysis(m_source, m_assets[m_next]);
                ++m_inFlight;
            }
            ++m_next;
        }
        std::optional<QFuture<AnalysisResult>> job = std::move(m_jobs[index]);
        m_jobs[index].reset();
        if (job)
            --m_inFlight;
        return job;
    }

private:
    const ImageSource& m_source;
    const sources::DedupAssetList& m_assets;
    const std::size_t m_width;
    std::vector<std::optional<QFuture<AnalysisResult>>> m_jobs;
    std::size_t m_next = 0;
    std::size_t m_inFlight = 0;
};

} // namespace

// One run of the analysis over one group.
struct PelloquintSession::GroupRun {
    PelloquintSession& session;
    GroupWorkItem item;
    std::int64_t generation = 0;
    std::stop_token stop;
    std::string groupID;
    QString groupText;
    std::int64_t total = 0;
    // A photo gave no image: the group is not final for the caches.
    bool missedImage = false;

    bool isTracked() const { return session.m_runner->tracks(groupText); }

    // Whether the run still owns its group. It loses it to an outdated
    // generation, to Stop, and to a commit's pruning, which puts the group
    // back to pending with fewer photos, or finishes it when fewer than two
    // are left. Once the plan is built, a run that Stop alone ended still
    // records it: Stop put the group back with the same photos, and the plan
    // is as good as any.
    bool ownsGroup(bool planBuilt) const
    {
        if (generation != session.m_runner->generation())
            return false;
        const auto it = session.m_queue.snapshots().find(groupID);
        // Finished by another hand meanwhile: a commit left nothing of it to stack.
        if (it != session.m_queue.snapshots().end() && it->second.phase.isFinal())
            return false;
        const bool putBack = it != session.m_queue.snapshots().end() && it->second.phase.isPending();
        if (!planBuilt)
            return !stop.stop_requested() && !putBack;
        return !putBack || (stop.stop_requested() && it->second.assets.size() == item.assets.size());
    }

    void store(GroupScanPhase phase, std::optional<kit::ReviewPlan> plan) const
    {
        GroupScanSnapshot snapshot = ScanQueue::snapshotOf(item, std::move(phase), std::move(plan));
        // A list pruned meanwhile (after a commit) stays pruned.
        if (const auto it = session.m_queue.snapshots().find(groupID); it != session.m_queue.snapshots().end())
            snapshot.assets = it->second.assets;
        else if (const GroupWorkItem* work = session.m_queue.item(groupID))
            snapshot.assets = work->assets;
        session.m_queue.store(std::move(snapshot));
    }

    void reportProgress(std::int64_t done, bool isFindingStacks, bool throttled) const
    {
        if (isTracked())
            session.m_runner->reportProgress(LeafScanProgress{groupText, item.title, done, total, isFindingStacks},
                                             throttled);
    }
};

QCoro::Task<> PelloquintSession::analyzeGroup(GroupWorkItem item, std::int64_t generation, std::stop_token stop)
{
    return runGroup(std::move(item), generation, std::move(stop));
}

platform::KeptTask<> PelloquintSession::runGroup(GroupWorkItem item, std::int64_t generation, std::stop_token stop)
{
    const std::string groupID = item.id;
    const auto total = std::int64_t(item.assets.size());
    GroupRun run{.session = *this,
                 .item = std::move(item),
                 .generation = generation,
                 .stop = std::move(stop),
                 .groupID = groupID,
                 .groupText = QString::fromStdString(groupID),
                 .total = total,
                 .missedImage = false};

    if (generation == m_runner->generation()) {
        run.store(GroupScanPhase::analyzing(0, run.total), std::nullopt);
        publishGroupScansThrottled(false);
    }
    run.reportProgress(0, false, false);
    co_await m_catalog->loadImageInfo(run.item.assets);

    // Named: g++ 12 mishandles an awaited temporary in a condition.
    auto analyzing = analyzePhotos(run);
    if (co_await std::move(analyzing))
        co_await finishGroup(run);
    else
        m_runner->clearLeafProgress(run.groupID);
}

QCoro::Task<bool> PelloquintSession::analyzePhotos(GroupRun& run)
{
    const sources::DedupAssetList& assets = run.item.assets;
    if (std::all_of(assets.begin(), assets.end(), [](const sources::DedupAssetRef& a) { return hasCurrentRecord(*a); }))
        co_return true;
    const PowerBudget budget = m_scan->currentPowerBudget();
    const std::int64_t progressStep = budget == PowerBudget::constrained ? 1 : 3;
    AnalysisWindow window(m_imageSource, assets, analysisConcurrency(budget));

    for (std::size_t index = 0; index < assets.size(); ++index) {
        const auto done = std::int64_t(index + 1);
        if (!run.ownsGroup(false))
            co_return false;
        std::optional<QFuture<AnalysisResult>> job = window.take(index);
        const sources::DedupAssetRef& asset = assets[index];
        if (!hasCurrentRecord(*asset)) {
            if (!job)
                job = startAnalysis(m_imageSource, asset);
            const std::optional<AnalysisResult> result = co_await settled(std::move(*job));
            if (result && *result) {
                asset->setUnreadable(false);
                // The store's mark stays on the photo over the new record.
                asset->setImageInfo(**result);
                co_await m_catalog->storeRecord(asset);
            } else {
                // Passed over: it keeps its old record and counts as done.
                run.missedImage = true;
                if (result && m_imageSource.confirmsUnreadable && m_imageSource.confirmsUnreadable(*asset))
                    asset->setUnreadable(true);
            }
        }
        // After a Stop the group has been put back to deferred: nothing may
        // be written over that before the run ends at the next check.
        if ((done % progressStep == 0 || done == run.total) && run.ownsGroup(false)) {
            run.store(GroupScanPhase::analyzing(done, run.total), std::nullopt);
            publishGroupScansThrottled(false);
            run.reportProgress(done, false, done != run.total);
        }
        co_await platform::yieldMainThread();
    }
    co_return true;
}

QCoro::Task<> PelloquintSession::finishGroup(GroupRun& run)
{
    if (!run.ownsGroup(false)) {
        m_runner->clearLeafProgress(run.groupID);
        co_return;
    }
    run.reportProgress(run.total, true, false);
    // A photo that cannot be decoded stays out of the plan: nothing may
    // recommend it or reject it in a stack the user cannot see it in.
    kit::AssetList kitAssets;
    kitAssets.reserve(run.item.assets.size());
    for (const sources::DedupAssetRef& asset : run.item.assets)
        if (!asset->isUnreadable())
            kitAssets.push_back(asset);
    // The keepers follow the decisions as they stand now.
    kit::PhotoMarks marks = m_decisionFront->store()->marks(kitAssets);
    // A named future: g++ 12 destroys the captures of a lambda made inside a
    // co_await expression twice.
    auto planning = platform::runDetached(platform::TaskPriority::userInitiated, [kitAssets, marks = std::move(marks)] {
        return kit::ReviewPlan::make(kitAssets, kit::ReviewPlanOptions::defaults(), marks);
    });
    std::optional<kit::ReviewPlan> plan = co_await settled(std::move(planning));
    if (!plan) {
        // A plan that could not be built finds nothing to remove.
        plan.emplace(std::vector<kit::ReviewCluster>{}, kit::AssetClusterNode(kitAssets, {}));
    }
    if (!run.ownsGroup(true)) {
        m_runner->clearLeafProgress(run.groupID);
        co_return;
    }

    const GroupScanPhase finalPhase = plan->recoverableCount() >= 1 ? GroupScanPhase::ready() : GroupScanPhase::empty();
    run.store(finalPhase, *plan);
    publishGroupScansThrottled(true);
    if (++m_groupsSinceImagePurge >= imagePurgeEveryNGroups) {
        m_groupsSinceImagePurge = 0;
        if (m_imageSource.purgeMemory)
            m_imageSource.purgeMemory();
    }
    if (run.missedImage)
        m_groupsMissingImages.insert(run.groupID);
    else
        m_groupsMissingImages.erase(run.groupID);
    recordGroupInCache(run.groupID);
    m_runner->clearLeafProgress(run.groupID);
}

} // namespace pq::session
