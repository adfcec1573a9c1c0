// The session's side of the dedup result cache: loading the envelope once,
// restoring pending groups from it (or from the catalog's stacks), recording
// finished groups with a debounced save, and reloading after another machine
// changed the mirrored files.
#include "session/dedupcachefront.h"

#include <algorithm>
#include <exception>

#include <QtDebug>

#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "session/catalogfront.h"
#include "session/pelloquintsession.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/dedupstore/dualdedupresultstore.h"

namespace pq::session {

bool isAcceptedCacheEnvelope(const storage::DedupCacheEnvelope& envelope, const QString& sourceId)
{
    return envelope.sourceId == sourceId.toStdString()
        && envelope.schemaVersion == storage::DedupCacheEnvelope::currentSchemaVersion
        && envelope.kitPeg == storage::DedupCacheEnvelope::currentKitPeg
        && envelope.analysisVersion == storage::DedupCacheEnvelope::currentAnalysisVersion;
}

namespace {

bool samePhotos(const sources::DedupAssetList& a, const sources::DedupAssetList& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const sources::DedupAssetRef& x, const sources::DedupAssetRef& y) { return x->uri() == y->uri(); });
}

} // namespace

storage::DedupCacheEnvelope freshCacheEnvelope(const QString& sourceId, const platform::Clock& clock)
{
    return storage::DedupCacheEnvelope::make(sourceId.toStdString(), clock);
}

void PelloquintSession::startDualMonitorIfNeeded()
{
    if (m_didStartDualMonitor)
        return;
    m_didStartDualMonitor = true;
    m_containerMonitor->start();
}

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

QCoro::Task<> PelloquintSession::loadCacheEnvelopeIfNeeded(bool force)
{
    const auto keep = shared_from_this();
    if (m_cacheLoaded && !force)
        co_return;
    // An envelope may be in memory before the first load: groups finished
    // before it (a scan the user asked for) are kept, never dropped.
    if (!m_resultStore) {
        if (!m_cacheEnvelope)
            m_cacheEnvelope = freshCacheEnvelope(m_cacheSourceId, *m_clock);
        m_cacheLoaded = true;
        co_return;
    }
    std::optional<storage::DedupCacheEnvelope> loaded;
    try {
        loaded = co_await m_resultStore->load();
    } catch (const std::exception& e) {
        qInfo("dedup cache not read: %s", e.what());
        loaded.reset();
    }
    if (loaded && isAcceptedCacheEnvelope(*loaded, m_cacheSourceId)) {
        if (m_cacheEnvelope)
            m_cacheEnvelope = storage::DedupCacheEnvelope::merged(*m_cacheEnvelope, *loaded);
        else
            m_cacheEnvelope = std::move(*loaded);
    } else if (!m_cacheEnvelope) {
        // A foreign or unreadable envelope counts as none; the next save
        // replaces the file.
        m_cacheEnvelope = freshCacheEnvelope(m_cacheSourceId, *m_clock);
    }
    m_cacheLoaded = true;
}

void PelloquintSession::applyPlan(const GroupScanSnapshot& snapshot)
{
    switch (snapshot.phase.kind()) {
    case GroupScanPhase::Kind::analyzing:
        setPlan(snapshot.plan);
        setPhase(Phase::analyzing(snapshot.phase.done(), snapshot.phase.total()));
        break;
    case GroupScanPhase::Kind::failed:
        setPlan(std::nullopt);
        setPhase(Phase::failed(snapshot.phase.message()));
        break;
    case GroupScanPhase::Kind::queued:
    case GroupScanPhase::Kind::deferred:
        setPlan(std::nullopt);
        setPhase(Phase::analyzing(0, std::max<std::int64_t>(1, std::int64_t(snapshot.assets.size()))));
        break;
    case GroupScanPhase::Kind::ready:
    case GroupScanPhase::Kind::empty:
        setPlan(snapshot.plan);
        setPhase(Phase::ready());
        break;
    }
}

QCoro::Task<> PelloquintSession::hydrateFromCacheIfNeeded(std::int64_t generation)
{
    const auto keep = shared_from_this();
    if (!m_cacheLoaded)
        co_await loadCacheEnvelopeIfNeeded(false);
    if (generation != m_scanGeneration)
        co_return;
    // This run works on the envelope as it is now.
    const std::optional<storage::DedupCacheEnvelope> envelope = m_cacheEnvelope;
    const bool accepted = envelope && isAcceptedCacheEnvelope(*envelope, m_cacheSourceId);
    const std::vector<std::string> order = m_workOrder;
    auto isPendingNow = [this](const std::string& id) {
        const auto it = m_scanStorage.find(id);
        return it != m_scanStorage.end() && it->second.phase.isPending();
    };

    std::int64_t restored = 0;
    for (const std::string& id : order) {
        if (generation != m_scanGeneration)
            co_return;
        const auto work = m_workByID.find(id);
        if (work == m_workByID.end() || !isPendingNow(id))
            continue;
        const GroupWorkItem item = work->second;
        std::optional<kit::ReviewPlan> plan;
        if (accepted) {
            if (const storage::CachedGroup* cached = envelope->group(id))
                plan = storage::DedupCacheEnvelope::restoreStacks(*cached, item.assets, m_cloudIdentity.cloudTokenByLocal);
        }
        if (!plan) {
            // The catalog's stacks only stand for the group when every photo
            // has a current record: a photo added since must be analysed.
            co_await loadImageInfo(item.assets);
            if (generation != m_scanGeneration)
                co_return;
            const bool allCurrent = std::all_of(item.assets.begin(), item.assets.end(),
                                                [](const sources::DedupAssetRef& a) { return hasCurrentRecord(*a); });
            if (!allCurrent)
                continue;
            plan = co_await loadCatalogStacks(item.assets);
            if (generation != m_scanGeneration)
                co_return;
        }
        // The group may have been taken up meanwhile (an intent scan).
        if (!plan || !isPendingNow(id))
            continue;
        // Or a commit took photos out of it while the catalog was read: the
        // plan holds photos that are gone, so the group waits for analysis.
        if (const auto now = m_workByID.find(id); now == m_workByID.end() || !samePhotos(now->second.assets, item.assets))
            continue;

        const GroupScanPhase phase = plan->recoverableCount() <= 0 ? GroupScanPhase::empty() : GroupScanPhase::ready();
        const auto stored = m_scanStorage.insert_or_assign(id, snapshotOf(item, phase, std::move(plan))).first;
        ++restored;
        if (m_activeGroupID == id)
            applyPlan(stored->second);
        if (m_decisions)
            m_decisions->applyLiveRatings(item.assets);
    }
    if (restored == 0)
        co_return;
    setCacheHydratedCount(m_cacheHydratedCount + restored);
    updateScanCounters();
    m_lastUIPublish = m_clock->now();
    setGroupScans(m_scanStorage);
    recomputeScanFlags();
    updateIdlePhase();
}

void PelloquintSession::recordGroupInCache(const std::string& groupID)
{
    const auto it = m_scanStorage.find(groupID);
    if (it == m_scanStorage.end())
        return;
    // A photo gave no image: the group is not final for the caches.
    if (hasMissingImages(groupID))
        return;
    std::optional<storage::CachedGroup> cached =
        storage::CachedGroup::fromSnapshot(it->second, m_cacheScopeHint, m_cloudIdentity.cloudTokenByLocal, *m_clock);
    if (!cached)
        return;
    if (!m_cacheEnvelope)
        m_cacheEnvelope = freshCacheEnvelope(m_cacheSourceId, *m_clock);
    m_cacheEnvelope->upsert(std::move(*cached), *m_clock);
    scheduleCacheSave();
    startTask(
        [snapshot = it->second](std::shared_ptr<PelloquintSession> self, std::stop_token) -> QCoro::Task<> {
            co_await self->persistStacks(snapshot);
        },
        "persist stacks");
}

void PelloquintSession::scheduleCacheSave()
{
    if (m_cacheSaveTask)
        m_cacheSaveTask->cancel();
    m_cacheSaveTask = startTask(
        [](std::shared_ptr<PelloquintSession> self, std::stop_token stop) -> QCoro::Task<> {
            // Held weakly while asleep: a session let go meanwhile is not saved.
            std::weak_ptr<PelloquintSession> weak = self;
            platform::Clock* clock = &self->clock();
            self.reset();
            co_await clock->sleep(cacheSaveDebounce, stop);
            if (stop.stop_requested())
                co_return;
            if (auto session = weak.lock())
                co_await session->saveCacheNow();
        },
        "dedup cache save");
}

QCoro::Task<> PelloquintSession::saveCacheNow()
{
    const auto keep = shared_from_this();
    if (!m_resultStore || !m_cacheEnvelope)
        co_return;
    if (!m_cacheLoaded) {
        // The file may hold groups this envelope lacks: read them in first
        // rather than write over them.
        co_await loadCacheEnvelopeIfNeeded(false);
        if (!m_cacheEnvelope)
            co_return;
    }
    storage::DedupCacheEnvelope& envelope = *m_cacheEnvelope;
    envelope.sourceId = m_cacheSourceId.toStdString();
    envelope.kitPeg = std::string(storage::DedupCacheEnvelope::currentKitPeg);
    envelope.analysisVersion = storage::DedupCacheEnvelope::currentAnalysisVersion;
    envelope.schemaVersion = storage::DedupCacheEnvelope::currentSchemaVersion;
    envelope.updatedAt = kit::Date{m_clock->wallSecondsSince1970()};
    storage::DedupCacheEnvelope stamped = envelope;
    try {
        // The dual store writes the local copy and only then schedules the
        // cloud copy.
        co_await m_resultStore->save(std::move(stamped));
    } catch (const std::exception& e) {
        qInfo("dedup cache not saved: %s", e.what());
    }
}

QCoro::Task<> PelloquintSession::attachCloud(sources::DedupAssetList assets)
{
    const auto keep = shared_from_this();
    m_lastHydrateAssets = assets;
    startDualMonitorIfNeeded();
    if (m_resultStore)
        m_resultStore->attachCloudIfAvailable();
    co_await m_decisionPersistence->applyCloudIdentity(std::move(assets), m_cloudIdentity.cloudTokenByLocal,
                                                       m_cloudIdentity.localByCloudToken);
}

QCoro::Task<> PelloquintSession::reloadFromRemote(std::optional<sources::DedupAssetList> assets)
{
    const auto keep = shared_from_this();
    startDualMonitorIfNeeded();
    if (m_resultStore)
        m_resultStore->attachCloudIfAvailable();
    sources::DedupAssetList chosen = assets ? std::move(*assets) : m_lastHydrateAssets;
    if (chosen.empty())
        co_return;
    m_lastHydrateAssets = chosen;
    co_await m_decisionPersistence->reloadFromStore(chosen, m_cloudIdentity.cloudTokenByLocal,
                                                    m_cloudIdentity.localByCloudToken);
    co_await loadCacheEnvelopeIfNeeded(true);
    co_await hydrateFromCacheIfNeeded(m_scanGeneration);
}

} // namespace pq::session
