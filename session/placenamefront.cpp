/*
 * Passes the place name cache on to the screens and holds no names of its own. Reads go to the
 * cache's current map, requests are handed to the cache, and its two change signals are sent on
 * from here.
 */
#include "session/placenamefront.h"

#include <utility>

#include "storage/places/placenamecache.h"

namespace pq::session {

PlaceNameFront::PlaceNameFront(storage::PlaceNameCache& cache, QObject* parent)
    : QObject(parent)
    , m_cache(cache)
{
    connect(&m_cache, &storage::PlaceNameCache::displayGenerationChanged, this,
            &PlaceNameFront::displayGenerationChanged);
    connect(&m_cache, &storage::PlaceNameCache::pendingCountChanged, this, &PlaceNameFront::pendingCountChanged);
}

PlaceNameFront::~PlaceNameFront() = default;

const kit::PlacesByCell& PlaceNameFront::placesByCell() const
{
    return m_cache.placesByCell();
}

std::optional<kit::PlaceName> PlaceNameFront::placeAt(const kit::GeoLocation& position) const
{
    const kit::PlacesByCell& places = m_cache.placesByCell();
    // The key must come from the cache's own cellKey(), or the lookup would miss the cells the map
    // is filed under.
    const auto found = places.find(storage::PlaceNameCache::cellKey(position));
    if (found == places.end())
        return std::nullopt;
    // Handed out as a copy, so it stays valid when the map changes.
    return found->second;
}

int PlaceNameFront::pendingCount() const
{
    return m_cache.pendingCount();
}

void PlaceNameFront::applyKnownNames(const sources::DedupAssetList& assets) const
{
    storage::PlaceNameCache::applyPlaceNames(assets, m_cache.placesByCell());
}

QCoro::Task<> PlaceNameFront::requestNamesInBackground(sources::DedupAssetList assets)
{
    return m_cache.requestNamesInBackground(std::move(assets));
}

} // namespace pq::session
