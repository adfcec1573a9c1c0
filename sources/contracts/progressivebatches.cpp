/*
 * Cuts a finished asset list into growing prefixes, each starting from the first asset, and ends
 * with the whole list.
 */
#include "sources/contracts/progressivebatches.h"

namespace pq::sources {

namespace {

constexpr std::size_t kFirstBatch = 200;
constexpr std::size_t kSecondBatch = 2500;

} // namespace

std::vector<std::size_t> progressiveBatchLimits(std::size_t total)
{
    std::vector<std::size_t> limits;
    // Strictly greater, so a total of exactly 200 gets no early batch, while 201 gets one and
    // 2,501 gets two.
    if (total > kFirstBatch)
        limits.push_back(kFirstBatch);
    if (total > kSecondBatch)
        limits.push_back(kSecondBatch);
    return limits;
}

QCoro::Task<> deliverInProgressiveBatches(DedupAssetList assets, AssetBatchHandler onBatch)
{
    for (const std::size_t limit : progressiveBatchLimits(assets.size())) {
        const auto end = assets.begin() + static_cast<std::ptrdiff_t>(std::min(limit, assets.size()));
        co_await onBatch(DedupAssetList(assets.begin(), end), false);
    }
    co_await onBatch(std::move(assets), true);
}

} // namespace pq::sources
