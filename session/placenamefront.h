// The place names as the screens see them: the names known by cell, how many
// cells are still being asked for, and the asking for the places of some
// photos. Its signals are the cache's, so a screen needs nothing of the
// store. The composition makes it beside the cache it stands for.
//
// Threads: main thread only, like the cache.
#pragma once

#include <optional>

#include <QObject>

#include <qcoro/qcorotask.h>

#include "kit/date.h"
#include "kit/placename.h"
#include "sources/contracts/dedupasset.h"

namespace pq::storage {
class PlaceNameCache;
}

namespace pq::session {

class PlaceNameFront : public QObject {
    Q_OBJECT

public:
    // The cache must outlive the front.
    explicit PlaceNameFront(storage::PlaceNameCache& cache, QObject* parent = nullptr);
    ~PlaceNameFront() override;

    // Cell key ("48.75,2.25") to the place named there.
    const kit::PlacesByCell& placesByCell() const;
    // The place named at the cell of `position`; none while it is not known.
    std::optional<kit::PlaceName> placeAt(const kit::GeoLocation& position) const;
    // The cells still waiting for an answer.
    int pendingCount() const;

    // Writes the known names into the photos' city and country; asks for
    // nothing.
    void applyKnownNames(const sources::DedupAssetList& assets) const;
    // Applies the known names and asks for the cells not asked for yet.
    QCoro::Task<> requestNamesInBackground(sources::DedupAssetList assets);

Q_SIGNALS:
    // New names are known (in batches).
    void displayGenerationChanged();
    void pendingCountChanged();

private:
    storage::PlaceNameCache& m_cache;
};

} // namespace pq::session
