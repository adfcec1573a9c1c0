/*
 * Removes from a list of assets those that the sources' reject destinations hide. The choices are
 * gathered first, on the calling thread: an album filter from the Photos source and a hidden
 * folder from each folder destination that has one. The filtering by these then runs on a worker,
 * and the coroutine comes back to the main thread with the result. Other kinds of destination
 * filter the list directly during the gathering.
 */
#include "session/scope/rejectfilter.h"

#include "destinations/folders/folderrejectdestination.h"
#include "destinations/photos/photosrejectdestination.h"
#include "destinations/photos/rejectalbumfilter.h"
#include <qcoro/qcorofuture.h>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "platform/core/worknames.h"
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
    // The destinations live here: their choices are read here, and the
    // photos are sorted out on the pool, a library's worth at a time.
    std::optional<pq::destinations::RejectAlbumFilter> album;
    if (sources::ApplePhotosSource* photos = m_catalog.photos()) {
        if (auto* destination = dynamic_cast<pq::destinations::PhotosRejectDestination*>(&photos->rejectDestination()))
            album = destination->rejectAlbumFilter();
    }
    std::vector<QString> folders;
    for (const auto& source : m_catalog.instances()) {
        // The Photos source was dealt with above through its album filter.
        if (source->id() == sources::photosSourceId)
            continue;
        if (const auto* destination =
                dynamic_cast<const pq::destinations::FolderRejectDestination*>(&source->rejectDestination())) {
            if (auto folder = destination->hiddenFolder(scope))
                folders.push_back(std::move(*folder));
        } else {
            // This runs before the worker starts, so the worker receives the list already reduced
            // by these destinations.
            assets = source->rejectDestination().visibleAssets(assets, scope);
        }
    }
    // With neither an album nor a folder there is nothing left to filter, and the trip to the
    // worker is saved.
    if (!album && folders.empty())
        co_return assets;
    auto filtering = platform::runDetached(
        platform::TaskPriority::userInitiated,
        [album = std::move(album), folders = std::move(folders), assets = std::move(assets), scope] {
            // The lambda is not mutable, so its captured list is const and is copied when there is
            // no album.
            sources::DedupAssetList visible = album ? album->visibleAssets(assets, scope) : assets;
            // Each pass takes the previous one's output, so a photo has to lie outside all the
            // folders to remain.
            for (const QString& folder : folders)
                visible = pq::destinations::FolderRejectDestination::photosOutside(visible, folder);
            return std::make_shared<sources::DedupAssetList>(std::move(visible));
        });
    // By pointer, and moved out: a future hands its value out by copy.
    const std::shared_ptr<sources::DedupAssetList> visible = co_await filtering;
    // The await above need not resume on the main thread, so the return to it is explicit.
    co_await platform::resumeOnMainThread();
    platform::nameWork("reject filter");
    // The pointer is const but the list it points to is not, so the list can be moved out.
    co_return std::move(*visible);
}

} // namespace pq::session
