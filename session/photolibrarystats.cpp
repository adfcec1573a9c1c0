/*
 * Builds three callables that join the photo library to the statistics of a commit. The two
 * listers keep their own copy of what the source's reader gave when they were made, not a
 * reference to the ApplePhotosSource; the recorder keeps only a reference to its store. Albums and
 * resources are read afresh on each call.
 */
#include "session/photolibrarystats.h"

#include "platform/photolibrary/photolibrary.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/photos/applephotossource.h"

namespace pq::session {

stats::FaceAlbumLister faceAlbumLister(const sources::ApplePhotosSource& photos)
{
    return [reader = photos.reader()] {
        std::vector<stats::FaceAlbum> albums;
        for (auto& album : reader.faceAlbums())
            albums.push_back({album.id, std::move(album.assetLocalIDs)});
        return albums;
    };
}

stats::PhotoResourceLister photoResourceLister(const sources::ApplePhotosSource& photos)
{
    return [library = photos.reader().library()](const sources::PhotosDedupAsset& asset) {
        std::vector<stats::PhotoAssetResource> resources;
        const auto described = asset.libraryAsset();
        // No library, or an asset without a library description, gives an empty list rather than
        // an error.
        if (!library || !described)
            return resources;
        for (const photolibrary::LibraryResource& resource : library->resources(described->localIdentifier))
            resources.push_back({int(resource.type), QVariant::fromValue<qint64>(resource.fileSize)});
        return resources;
    };
}

RemovedPeopleRecorder removedPeopleRecorder(stats::DeletedPersonStatsStore& store)
{
    // Captured by reference: the store must outlive the recorder.
    return [&store](sources::DedupAssetList committed) -> QCoro::Task<> {
        std::vector<std::shared_ptr<sources::PhotosDedupAsset>> photos;
        for (auto& asset : committed) {
            if (auto photo = std::dynamic_pointer_cast<sources::PhotosDedupAsset>(asset))
                photos.push_back(std::move(photo));
        }
        // Reached even when no photo passed the cast, so the store can be handed an empty list.
        co_await store.recordDeletions(std::move(photos));
    };
}

} // namespace pq::session
