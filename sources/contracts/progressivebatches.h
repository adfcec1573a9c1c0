// How a source hands the assets of a scope to the browser: in cumulative
// batches, early ones once 200 and once 2,500 assets are found, then all of
// them marked final.
#pragma once

#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "sources/contracts/dedupasset.h"

namespace pq::sources {

// Receives every asset found so far, in the source's order; awaited by the
// source before it goes on. Called on the main thread.
using AssetBatchHandler = std::function<QCoro::Task<>(DedupAssetList assets, bool isFinal)>;

// The sizes of the early batches for a known total: none up to 200 assets,
// 200 up to 2,500, and 200 and 2,500 above that.
std::vector<std::size_t> progressiveBatchLimits(std::size_t total);

// Hands a complete list over as a source that knows its total does: the first
// assets up to each early limit, then all of them with isFinal true.
QCoro::Task<> deliverInProgressiveBatches(DedupAssetList assets, AssetBatchHandler onBatch);

} // namespace pq::sources
