#include "decisions/parkeddecisionresolver.h"

#include <utility>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"

namespace pq::decisions {

namespace {

// Up to this many photos the store visits the whole list at once; a longer
// one it visits a slice a turn: a pass over a library's list held the
// window for a tenth of a second.
constexpr std::size_t decidedInlineLimit = 2048;

// Above this many parked decisions they are resolved on a worker.
constexpr std::size_t parkedInlineLimit = 512;

} // namespace

QCoro::Task<std::shared_ptr<const ReviewDecisionStore::ResolvingIndex>>
ParkedDecisionResolver::resolvingIndex(std::shared_ptr<const sources::DedupAssetList> assets,
                                          storage::CloudIdentifierMap cloudTokenByLocal) const
{
    // A photo staged while the index is made is missing from it: what would
    // have matched it stays parked for the next pass, never matches wrongly.
    auto making = platform::runDetached(
        platform::TaskPriority::userInitiated,
        [assets = std::move(assets), held = m_store->heldAssets(), cloudTokenByLocal = std::move(cloudTokenByLocal)] {
            return ReviewDecisionStore::makeResolvingIndex(*assets, held, cloudTokenByLocal);
        });
    auto index = co_await making;
    co_await platform::resumeOnMainThread();
    co_return index;
}

const sources::DedupAssetList* ParkedDecisionResolver::decidedVisit(const sources::DedupAssetList& assets) const
{
    static const sources::DedupAssetList none;
    // Nothing decided yet: what the parked decisions resolve to is held as
    // they are resolved.
    if (m_store->liveAssetDecisions().empty())
        return &none;
    return assets.size() <= decidedInlineLimit ? nullptr : &assets;
}

platform::KeptTask<> ParkedDecisionResolver::setCloudMaps(std::shared_ptr<const sources::DedupAssetList> assets,
                                                             storage::CloudIdentifierMap cloudTokenByLocal,
                                                             storage::CloudIdentifierMap localByCloudToken)
{
    const std::uint64_t call = ++m_calls;
    // The store takes new maps only together with a pass over the parked
    // decisions; before the first load nothing is parked.
    if (!m_store->hasParkedDecisions()) {
        m_store->resolveParkedDecisions(*assets, std::move(cloudTokenByLocal), std::move(localByCloudToken), nullptr,
                                        decidedVisit(*assets));
        co_return;
    }
    auto making = resolvingIndex(assets, cloudTokenByLocal);
    auto index = co_await std::move(making);
    if (call != m_calls) {
        platform::releaseOnWorker(std::move(index));
        co_return;
    }
    if (m_store->parkedAssets().size() <= parkedInlineLimit) {
        m_store->resolveParkedDecisions(*assets, std::move(cloudTokenByLocal), std::move(localByCloudToken),
                                        index.get(), decidedVisit(*assets));
        // The index holds its own list of the photos.
        platform::releaseOnWorker(std::move(index));
        co_return;
    }
    // Many parked (a large file read before the photos were listed): they
    // are matched and resolved on a worker and taken in whole.
    auto snapshot = m_store->parkedSnapshot();
    auto resolving = platform::runDetached(
        platform::TaskPriority::userInitiated,
        [snapshot, index, cloudTokenByLocal, deviceId = m_store->deviceId(), clock = &m_store->clock()]() mutable {
            return std::shared_ptr<ReviewDecisionStore::NextState>(ReviewDecisionStore::prepareParked(
                *snapshot, *index, std::move(cloudTokenByLocal), std::move(deviceId), *clock));
        });
    std::shared_ptr<ReviewDecisionStore::NextState> resolved = co_await std::move(resolving);
    co_await platform::resumeOnMainThread();
    if (call == m_calls)
        m_store->resolveParkedDecisions(*assets, std::move(cloudTokenByLocal), std::move(localByCloudToken), *index,
                                        decidedVisit(*assets), *resolved, snapshot);
    platform::releaseOnWorker(std::move(index));
    // The list resolved is let go of on a worker too: it is the last holder.
    platform::releaseOnWorker(std::make_pair(std::move(resolved), std::move(snapshot)));
}

} // namespace pq::decisions
