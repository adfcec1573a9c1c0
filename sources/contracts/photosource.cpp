/*
 * Supplies what sources share: publishing the access state, and a default error-reporting load
 * that simply awaits loadAssets.
 */
#include "sources/contracts/photosource.h"

namespace pq::sources {

void PhotoSource::setAuthorizationState(PhotoAuthorizationState state)
{
    if (state == m_authorizationState)
        return;
    // Stored before the signal goes out, so a directly connected slot reads the new state.
    m_authorizationState = state;
    Q_EMIT authorizationStateChanged();
}

QCoro::Task<std::optional<QString>> PhotoSource::loadAssetsReportingError(PhotoLibraryScope scope,
                                                                         AssetBatchHandler onBatch)
{
    auto loading = loadAssets(std::move(scope), std::move(onBatch));
    co_await std::move(loading);
    co_return std::nullopt;
}

} // namespace pq::sources
