// Where the group analysis gets the image of a photo: one request per photo
// at a bounded size, answered through a future, and a way to let go of the
// images kept in memory between groups. The default decodes folder files
// directly; the application hands the session the thumbnail loader instead.
//
// Threads: request() and purgeMemory() are called on the main thread; the
// future may finish on any thread.
#pragma once

#include <functional>
#include <memory>

#include <QFuture>

#include "platform/vision/bitmap.h"
#include "sources/contracts/dedupasset.h"

namespace pq::sources {
class PhotoThumbnailLoader;
}

namespace pq::session {

using ImageRef = std::shared_ptr<const vision::Bitmap>;

struct ImageSource {
    // The photo's image with its long side at most `maxPixelSize`, or null
    // when it cannot be had (file gone, unreadable, unsupported source).
    std::function<QFuture<ImageRef>(const sources::DedupAssetRef& asset, int maxPixelSize)> request;
    // Drops the images kept in memory; requests in flight go on.
    std::function<void()> purgeMemory;
    // Asked after a request gave no image: whether the photo itself cannot
    // be decoded (its file is there, yet gave nothing), rather than its
    // picture being out of reach this time. Such a photo is marked
    // unreadable. Empty: never.
    std::function<bool(const sources::DedupAsset& asset)> confirmsUnreadable;

    // Folder photos decoded from their files on the utility pool; any other
    // photo gives no image. Keeps nothing in memory.
    static ImageSource folderFiles();
    // Photos of either source through the thumbnail loader, as high-quality
    // requests that bypass its cache; purging empties its memory cache. The
    // loader must outlive every session that uses it.
    static ImageSource thumbnailLoader(sources::PhotoThumbnailLoader& loader);
};

} // namespace pq::session
