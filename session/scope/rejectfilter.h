// The photos of a load the library browser hides: those already in a
// source's reject album or folder (none hidden when the scope is that
// album). Every batch and every change passes it.
//
// Threads: main thread; the destinations' choices are read there, the
// photos are sorted out on the user-initiated pool. Owned by the model,
// which it never outlives.
#pragma once

#include <qcoro/qcorotask.h>

#include "sources/contracts/dedupasset.h"
#include "sources/contracts/photolibraryscope.h"

namespace pq::sources {
class PhotoSourceCatalog;
} // namespace pq::sources

namespace pq::session {

class RejectFilter {
public:
    explicit RejectFilter(const sources::PhotoSourceCatalog& catalog);

    // The assets minus those already in a source's reject album or folder.
    QCoro::Task<sources::DedupAssetList> visibleAssets(sources::DedupAssetList assets,
                                                       sources::PhotoLibraryScope scope) const;

private:
    const sources::PhotoSourceCatalog& m_catalog;
};

} // namespace pq::session
