// The session and its caches: pending groups restored from the dedup cache
// (or, without it, from the catalog's stacks), finished groups recorded, the
// cloud copies attached, and a reload after another machine changed the
// mirrored files.
#include <algorithm>

#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "session/catalogfront.h"
#include "session/dedupcachefront.h"
#include "session/pelloquintsession.h"
#include "storage/cloud/ubiquitouscachemonitor.h"

namespace pq::session {

namespace {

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

const std::optional<storage::DedupCacheEnvelope>& PelloquintSession::cacheEnvelope() const
{
    return m_cache->envelope();
}

bool PelloquintSession::cacheLoaded() const
{
    return m_cache->isLoaded();
}

const platform::TaskHandle* PelloquintSession::cacheSaveTask() const
{
    return m_cache->saveTask();
}

const std::optional<std::string>& PelloquintSession::cacheScopeHint() const
{
    return m_cache->scopeHint();
}

QCoro::Task<> PelloquintSession::loadCacheEnvelopeIfNeeded(bool force)
{
    const auto keep = shared_from_this();
    co_await m_cache->loadIfNeeded(force);
}

QCoro::Task<> PelloquintSession::saveCacheNow()
{
    const auto keep = shared_from_this();
    co_await m_cache->saveNow();
}

void PelloquintSession::forgetCachedGroup(const std::string& groupID)
{
    m_cache->forgetGroup(groupID);
}

QCoro::Task<> PelloquintSession::hydrateFromCacheIfNeeded(std::int64_t generation)
{
    const auto keep = shared_from_this();
    if (!m_cache->isLoaded())
        co_await m_cache->loadIfNeeded(false);
    if (generation != m_runner->generation())
        co_return;
    // This run works on the envelope as it is now.
    const std::optional<storage::DedupCacheEnvelope> envelope = m_cache->envelope();
    const bool accepted = envelope && isAcceptedCacheEnvelope(*envelope, m_cacheSourceId);
    const std::vector<std::string> order = m_queue.order();
    auto isPendingNow = [this](const std::string& id) {
        const auto it = m_queue.snapshots().find(id);
        return it != m_queue.snapshots().end() && it->second.phase.isPending();
    };

    std::int64_t restored = 0;
    for (const std::string& id : order) {
        if (generation != m_runner->generation())
            co_return;
        const GroupWorkItem* work = m_queue.item(id);
        if (!work || !isPendingNow(id))
            continue;
        const GroupWorkItem item = *work;
        std::optional<kit::ReviewPlan> plan;
        if (accepted) {
            if (const storage::CachedGroup* cached = envelope->group(id))
                plan = storage::DedupCacheEnvelope::restoreStacks(*cached, item.assets, m_cloudIdentity.cloudTokenByLocal);
        }
        if (!plan) {
            // The catalog's stacks only stand for the group when every photo
            // has a current record: a photo added since must be analysed.
            co_await m_catalog->loadImageInfo(item.assets);
            if (generation != m_runner->generation())
                co_return;
            const bool allCurrent = std::all_of(item.assets.begin(), item.assets.end(),
                                                [](const sources::DedupAssetRef& a) { return hasCurrentRecord(*a); });
            if (!allCurrent)
                continue;
            plan = co_await m_catalog->loadStacks(item.assets);
            if (generation != m_runner->generation())
                co_return;
        }
        // The group may have been taken up meanwhile (an intent scan).
        if (!plan || !isPendingNow(id))
            continue;
        // Or a commit took photos out of it while the catalog was read: the
        // plan holds photos that are gone, so the group waits for analysis.
        if (const GroupWorkItem* now = m_queue.item(id); !now || !samePhotos(now->assets, item.assets))
            continue;

        const GroupScanPhase phase = plan->recoverableCount() <= 0 ? GroupScanPhase::empty() : GroupScanPhase::ready();
        m_queue.store(ScanQueue::snapshotOf(item, phase, std::move(plan)));
        ++restored;
        if (m_mirror.isActive(id))
            m_mirror.apply(*m_queue.snapshot(id));
        m_decisions->applyLiveRatings(item.assets);
    }
    if (restored == 0)
        co_return;
    m_scan->setCacheHydratedCount(m_scan->cacheHydratedCount() + restored);
    updateScanCounters();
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
    if (!m_cache->record(it->second, m_cloudIdentity.cloudTokenByLocal))
        return;
    startTask(
        [snapshot = it->second](std::shared_ptr<PelloquintSession> self, std::stop_token) -> QCoro::Task<> {
            co_await self->m_catalog->persistStacks(snapshot);
        },
        "persist stacks");
}

QCoro::Task<> PelloquintSession::attachCloud(sources::DedupAssetList assets)
{
    const auto keep = shared_from_this();
    m_lastHydrateAssets = assets;
    m_cache->startMonitorIfNeeded();
    m_cache->attachCloudIfAvailable();
    co_await m_decisionPersistence->applyCloudIdentity(std::move(assets), m_cloudIdentity.cloudTokenByLocal,
                                                       m_cloudIdentity.localByCloudToken);
}

QCoro::Task<> PelloquintSession::reloadFromRemote(std::optional<sources::DedupAssetList> assets)
{
    const auto keep = shared_from_this();
    m_cache->startMonitorIfNeeded();
    m_cache->attachCloudIfAvailable();
    sources::DedupAssetList chosen = assets ? std::move(*assets) : m_lastHydrateAssets;
    if (chosen.empty())
        co_return;
    m_lastHydrateAssets = chosen;
    co_await m_decisionPersistence->reloadFromStore(chosen, m_cloudIdentity.cloudTokenByLocal,
                                                    m_cloudIdentity.localByCloudToken);
    co_await m_cache->loadIfNeeded(true);
    co_await hydrateFromCacheIfNeeded(m_runner->generation());
}

} // namespace pq::session
