// The walk of one asset load: the fetch of the scope is turned into asset
// records in passes, so that the browser gets early batches and a large
// library never holds a thread for the whole walk. Under the Recents rule
// the walk stops at 2,000 photos or at the first gap of three days after the
// first 25.
//
// Threads: one walk is advanced by one task at a time, on any thread.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/photolibrary/assetfetchresult.h"
#include "sources/contracts/dedupasset.h"

namespace pq::sources {

class AssetLoadWalk {
public:
    static constexpr std::size_t positionsPerPass = 256;
    static constexpr std::size_t earlyBatchCounts[] = {200, 2500};

    AssetLoadWalk(photolibrary::AssetFetchResult fetch, bool recentsRule);

    bool isDone() const { return m_done; }
    // Walks at most one pass and answers the early batch due after it: every
    // asset listed so far. A pass ends where an early count is reached, so
    // that early batches hold exactly 200 and 2,500 assets.
    std::optional<DedupAssetList> nextPass();

    const DedupAssetList& assets() const { return m_assets; }
    DedupAssetList& assets() { return m_assets; }
    const photolibrary::AssetFetchResult& fetch() const { return m_fetch; }

private:
    photolibrary::AssetFetchResult m_fetch;
    bool m_recentsRule;
    std::size_t m_position = 0;
    std::size_t m_lastEarlyCount = 0;
    std::optional<double> m_previousDate;
    bool m_done = false;
    DedupAssetList m_assets;
};

} // namespace pq::sources
