/*
 * Turns a fetch into asset records one pass at a time, keeping the position, the last early count
 * and the previous date between calls. The caller repeats nextPass until isDone, forwards the
 * early batches, and takes the final list from assets(), because the pass that ends the walk
 * answers none.
 */
#include "sources/photos/assetloadwalk.h"

#include "sources/photos/photolibraryreader.h"

namespace pq::sources {

AssetLoadWalk::AssetLoadWalk(photolibrary::AssetFetchResult fetch, bool recentsRule)
    : m_fetch(std::move(fetch))
    , m_recentsRule(recentsRule)
{
    m_done = m_fetch.count() == 0;
}

std::optional<DedupAssetList> AssetLoadWalk::nextPass()
{
    if (m_done)
        return std::nullopt;
    const std::size_t count = m_fetch.count();
    const std::size_t passEnd = std::min(count, m_position + positionsPerPass);
    std::size_t nextThreshold = 0;
    for (const std::size_t threshold : earlyBatchCounts) {
        if (m_lastEarlyCount < threshold) {
            nextThreshold = threshold;
            break;
        }
    }
    while (m_position < passEnd) {
        if (m_recentsRule && m_assets.size() >= PhotoLibraryReader::recentsLimit) {
            m_done = true;
            break;
        }
        const auto asset = m_fetch.objectAtIndex(m_position);
        const double date = asset.creationDate.value_or(PhotoLibraryReader::distantPast);
        // The previous date minus this one is the gap, which relies on a fetch ordered newest
        // first. The photo after the gap is not listed, as the loop ends before adding it.
        if (m_recentsRule && m_position >= PhotoLibraryReader::recentsAlwaysListed
            && m_position < PhotoLibraryReader::recentsLimit && m_previousDate
            && *m_previousDate - date >= PhotoLibraryReader::recentsGapSeconds) {
            m_done = true;
            break;
        }
        m_previousDate = date;
        m_assets.push_back(PhotoLibraryReader::makeAsset(asset));
        ++m_position;
        // The first pass therefore stops at 200 and not at 256; the second starts at position 200
        // and may run to 456.
        if (nextThreshold != 0 && m_assets.size() == nextThreshold)
            break;
    }
    if (m_position >= count)
        m_done = true;
    // A walk that ended goes straight to its final batch.
    if (!m_done && nextThreshold != 0 && m_lastEarlyCount < nextThreshold && m_assets.size() >= nextThreshold) {
        m_lastEarlyCount = m_assets.size();
        return m_assets;
    }
    return std::nullopt;
}

} // namespace pq::sources
