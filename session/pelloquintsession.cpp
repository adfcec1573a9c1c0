// The session's construction, its published values and their publication,
// the review decisions, and the operations it hands on to
// its parts.
#include "session/pelloquintsession.h"

#include <exception>

#include <QCoreApplication>
#include <QtDebug>

#include "decisions/dualreviewdecisionsstore.h"
#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "decisions/reviewdeviceid.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/mainthread.h"
#include "platform/power/powermonitor.h"
#include "session/cachesourceid.h"
#include "session/catalogfront.h"
#include "session/dedupcachefront.h"
#include "session/legacycachemerge.h"
#include "sources/contracts/photosdedupasset.h"
#include "storage/cloud/storageroots.h"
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
    : m_defaults(&environment.defaults)
    , m_power(&environment.power)
    , m_clock(&environment.clock)
    , m_containerMonitor(&environment.containerMonitor)
    , m_cloudIdentifierLookup(std::move(environment.cloudIdentifierLookup))
    , m_cacheSourceId(std::move(cacheSourceId))
    , m_photoSourceCatalog(std::move(photoSourceCatalog))
{
    // Before the stores open: what earlier command-line runs kept apart
    // joins the shared stores, once.
    if (m_cacheSourceId == sessionCacheSourceId()) {
        try {
            mergeLegacyFolderCache(storage::applicationSupportRoot(), m_cacheSourceId, *m_clock);
        } catch (const std::exception& e) {
            qInfo("application-support folder unavailable: %s", e.what());
        }
    }

    m_cache = std::make_unique<DedupCacheFront>(
        m_cacheSourceId, *m_clock, *m_containerMonitor,
        [this](HeldTask body, const char* what) { return startHeldTask(std::move(body), what); });

    // Without a dual store the decisions live only in memory.
    storage::StoreEnvironment stores;
    stores.clock = m_clock;
    stores.monitor = m_containerMonitor;
    std::shared_ptr<decisions::DualReviewDecisionsStore> decisionFiles;
    try {
        decisionFiles = decisions::DualReviewDecisionsStore::make(m_cacheSourceId, stores);
    } catch (const std::exception& e) {
        qInfo("review decisions store unavailable: %s", e.what());
    }
    m_decisions = std::make_shared<decisions::ReviewDecisionStore>(decisions::currentReviewDeviceId(*m_defaults),
                                                                   *m_clock);
    m_decisions->setSourceId(m_cacheSourceId.toStdString());
    m_decisionPersistence = decisions::ReviewDecisionPersistence::make(m_decisions, std::move(decisionFiles), *m_clock);
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { finishDecisionsBeforeExit(); });

    m_catalog = std::make_unique<CatalogFront>(m_cacheSourceId, *m_decisions, *m_clock, environment.folderMetadata);
    m_runner = std::make_unique<ScanRunner>(m_queue, static_cast<ScanRunner::Host&>(*this), *m_clock);
    m_scan = std::make_unique<ScanFront>(m_queue, *m_runner, *m_power, *m_defaults);
    m_commits = std::make_unique<CommitCoordinator>(m_photoSourceCatalog, *m_decisions, *m_decisionPersistence,
                                                    *m_catalog, *m_cache, std::move(environment.statistics), *m_clock,
                                                    static_cast<CommitCoordinator::Host&>(*this));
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
    connect(&m_mirror, &ActiveGroupMirror::phaseChanged, this, &PelloquintSession::phaseChanged);
    connect(&m_mirror, &ActiveGroupMirror::planChanged, this, &PelloquintSession::planChanged);
    connect(&m_mirror, &ActiveGroupMirror::analyzedCountChanged, this, &PelloquintSession::analyzedCountChanged);
    // The stored decisions are known once a load applied them: a commit that
    // never finished is settled then, whoever loaded them.
    connect(m_decisions.get(), &decisions::ReviewDecisionStore::ratingsHydrateGenerationChanged, this, [this] {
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

// Each assignment is announced, also of an equal value: observers count on
// hearing every write.
void PelloquintSession::setScopeTitle(QString value)
{
    m_scopeTitle = std::move(value);
    Q_EMIT scopeTitleChanged();
}

void PelloquintSession::announce(GroupScanChanges changes)
{
    Q_EMIT groupScansChanged();
    Q_EMIT groupScanSnapshotsChanged(changes);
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
    m_scan->setScanTotalCount(qint64(m_queue.order().size()));
    updateScanCounters();
    m_runner->recomputeFlags();
}

void PelloquintSession::updateScanCounters()
{
    m_scan->updateCounters();
}

void PelloquintSession::updateIdlePhase()
{
    m_mirror.updateIdlePhase(m_queue.published());
}

PowerBudget PelloquintSession::refreshPowerBudget()
{
    return m_scan->refreshPowerBudget();
}

// ---- Review decisions.

QCoro::Task<> PelloquintSession::hydrateDecisions(sources::DedupAssetList assets)
{
    const auto keep = shared_from_this();
    std::vector<std::string> localIdentifiers;
    localIdentifiers.reserve(assets.size());
    for (const auto& asset : assets) {
        if (const auto* photo = dynamic_cast<const sources::PhotosDedupAsset*>(asset.get()))
            localIdentifiers.push_back(photo->libraryAsset()->localIdentifier);
    }
    m_cloudIdentity = decisions::PhotosCloudIdentitySnapshot::make(localIdentifiers, m_cloudIdentifierLookup);
    m_lastHydrateAssets = assets;
    co_await m_decisionPersistence->applyCloudIdentity(std::move(assets), m_cloudIdentity.cloudTokenByLocal,
                                                       m_cloudIdentity.localByCloudToken);
    // A commit that never finished is settled once the stored decisions are
    // known.
    if (m_decisionPersistence->knowsStoredState())
        co_await m_commits->reconcileOnceAfterLoad();
}

QCoro::Task<> PelloquintSession::reloadDecisions()
{
    const auto keep = shared_from_this();
    if (m_lastHydrateAssets.empty())
        co_return;
    co_await m_decisionPersistence->reloadFromStore(m_lastHydrateAssets, m_cloudIdentity.cloudTokenByLocal,
                                                    m_cloudIdentity.localByCloudToken);
}

void PelloquintSession::flushDecisions()
{
    platform::spawn(m_decisionPersistence->saveNow(), "review decisions flush");
}

void PelloquintSession::finishDecisionsBeforeExit()
{
    m_decisionPersistence->saveBeforeExit();
}

// ---- What construction made.

storage::LibrarySQLiteStore* PelloquintSession::catalogStore() const
{
    return m_catalog->store();
}

storage::DualDedupResultStore* PelloquintSession::resultStore() const
{
    return m_cache->store();
}

bool PelloquintSession::didStartDualMonitor() const
{
    return m_cache->didStartMonitor();
}

// ---- Catalog.

QCoro::Task<> PelloquintSession::loadImageInfo(sources::DedupAssetList assets)
{
    const auto keep = shared_from_this();
    co_await m_catalog->loadImageInfo(std::move(assets));
}

QCoro::Task<> PelloquintSession::syncLiveDecisions(sources::DedupAssetList assets)
{
    const auto keep = shared_from_this();
    co_await m_catalog->syncLiveDecisions(std::move(assets));
}

QCoro::Task<> PelloquintSession::indexAssets(sources::DedupAssetList assets)
{
    const auto keep = shared_from_this();
    co_await m_catalog->indexAssets(std::move(assets));
}

QCoro::Task<> PelloquintSession::saveAxisGroups(std::string parentKey, kit::BrowserRegroupAxis axis,
                                                std::vector<kit::BrowserAssetGroup> groups)
{
    const auto keep = shared_from_this();
    co_await m_catalog->saveAxisGroups(std::move(parentKey), axis, std::move(groups));
}

QCoro::Task<std::vector<kit::BrowserAssetGroup>> PelloquintSession::loadAxisGroups(std::string parentKey,
                                                                                 kit::BrowserRegroupAxis axis)
{
    const auto keep = shared_from_this();
    co_return co_await m_catalog->loadAxisGroups(std::move(parentKey), axis);
}

QCoro::Task<> PelloquintSession::rebuildAxisIndex(sources::DedupAssetList assets, std::string parentKey)
{
    const auto keep = shared_from_this();
    co_await m_catalog->rebuildAxisIndex(std::move(assets), std::move(parentKey));
}

QCoro::Task<> PelloquintSession::removeAssetsFromCatalog(std::vector<std::string> uris)
{
    const auto keep = shared_from_this();
    co_await m_catalog->removeAssets(std::move(uris));
}

QCoro::Task<std::optional<kit::ReviewPlan>> PelloquintSession::loadCatalogStacks(sources::DedupAssetList assets)
{
    const auto keep = shared_from_this();
    co_return co_await m_catalog->loadStacks(std::move(assets));
}

QCoro::Task<> PelloquintSession::persistStacks(GroupScanSnapshot snapshot)
{
    const auto keep = shared_from_this();
    co_await m_catalog->persistStacks(std::move(snapshot));
}

QCoro::Task<> PelloquintSession::deleteStoredStacks(std::set<std::string> uris)
{
    return m_catalog->deleteStacks(std::move(uris));
}

} // namespace pq::session
