#include "session/scope/rejectfilter.h"

#include "destinations/photos/photosrejectdestination.h"
#include "destinations/photos/rejectalbumfilter.h"
#include <qcoro/qcorofuture.h>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/sourceids.h"
#include "sources/photos/applephotossource.h"

namespace pq::session {

RejectFilter::RejectFilter(const sources::PhotoSourceCatalog& catalog)
    : m_catalog(catalog)
{
}

QCoro::Task<sources::DedupAssetList> RejectFilter::visibleAssets(sources::DedupAssetList assets,
                                                                 sources::PhotoLibraryScope scope) const
{
    // The destination lives here: its choice is read here, the album is
    // read on the pool.
    sources::ApplePhotosSource* photos = m_catalog.photos();
    auto* photosDestination =
        photos ? dynamic_cast<pq::destinations::PhotosRejectDestination*>(&photos->rejectDestination()) : nullptr;
    if (photosDestination) {
        pq::destinations::RejectAlbumFilter filter = photosDestination->rejectAlbumFilter();
        auto filtering = platform::runDetached(
            platform::TaskPriority::userInitiated,
            [filter = std::move(filter), assets = std::move(assets), scope] { return filter.visibleAssets(assets, scope); });
        assets = co_await filtering;
        co_await platform::resumeOnMainThread();
    }
    for (const auto& source : m_catalog.instances()) {
        if (source->id() == sources::photosSourceId)
            continue;
        assets = source->rejectDestination().visibleAssets(assets, scope);
    }
    co_return assets;
}

} // namespace pq::session
