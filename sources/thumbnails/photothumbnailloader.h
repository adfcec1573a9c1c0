// The one place that turns an asset of either source into a decoded picture:
// library photos through the library's image service, folder photos by
// decoding their file at the requested size. The small pictures the lists
// show (at most 320 pixels) are kept in a memory cache of 120 entries, least
// recently used out first; larger requests, the 512-pixel images of the
// analysis among them, are decoded for the caller and never kept. Everyone
// who asks for the same picture while it loads shares that one load.
//
// Pictures are shared read-only Bitmaps: the analyzer takes them as they are,
// the image provider of the views wraps them in a QImage.
//
// Threads: main thread only. Reads run on the utility pool; their results
// come back to the main thread before they touch the cache. No operation
// fails: every failure of a read gives a null picture, which is never cached.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QFuture>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "sources/contracts/dedupasset.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/thumbnails/libraryimageservice.h"

namespace pq::sources {

class PhotoThumbnailLoader {
public:
    static constexpr std::size_t maxCachedUIImages = 120;
    static constexpr double maxCachedPixelSize = 320.0;
    static constexpr double minPixelSize = 1.0;
    static constexpr double maxPixelSize = 1024.0;

    // The readable file of a folder asset, or none.
    using FolderFileResolver = std::function<std::optional<QString>(const FolderDedupAsset& asset)>;
    // The file's picture, upright, its long side at most the size; null on
    // failure. Called on a worker thread.
    using FolderImageDecoder = std::function<ThumbnailImage(const QString& path, double maxPixelSize)>;

    struct Readers {
        // None: library photos give no picture.
        std::shared_ptr<LibraryImageService> library;
        // Empty: storedReadablePath below.
        FolderFileResolver resolveFolderFile;
        // Empty: decodeFolderImage below.
        FolderImageDecoder decodeFolderImage;
    };

    explicit PhotoThumbnailLoader(Readers readers = {});
    ~PhotoThumbnailLoader();
    PhotoThumbnailLoader(const PhotoThumbnailLoader&) = delete;
    PhotoThumbnailLoader& operator=(const PhotoThumbnailLoader&) = delete;

    // The photo-library source plugs its library in when it is made.
    void setLibraryImageService(std::shared_ptr<LibraryImageService> library);
    void setFolderFileResolver(FolderFileResolver resolver);

    // The cached picture of a size of at most 320 (after clamping), or null
    // at once. A hit counts as a use.
    ThumbnailImage cachedImage(const DedupAsset& asset, double maxPixelSize);
    // The picture for a list: from the cache, or loaded and cached when the
    // clamped size is at most 320; larger sizes go to requestImage() with
    // the clamped size.
    QCoro::Task<ThumbnailImage> loadImage(DedupAssetRef asset, double maxPixelSize);
    // A picture of the given size that bypasses the cache; high quality asks
    // the library for its final picture only.
    QCoro::Task<ThumbnailImage> requestImage(DedupAssetRef asset, double maxPixelSize, bool highQuality);

    // Reads a part of the photo's full picture (fractions of its upright
    // width and height), its long side at most `maxPixelSize` and never
    // more than the file's own pixels there, as a zoomed view needs; it
    // blocks, to be run on a worker thread, and gives null when the part
    // cannot be read. Empty for a photo whose source gives no parts.
    using RegionReader = std::function<ThumbnailImage()>;
    RegionReader regionReader(const DedupAssetRef& asset, double x, double y, double width, double height,
                              int maxPixelSize) const;

    // Drops every cached picture of the photo, of any size; loads under way
    // still store theirs.
    void evictImages(const std::string& uri);
    // Empties the cache; loads under way are not cancelled.
    void clearMemoryCache();

    // What the cache holds, least recently used first.
    std::vector<std::string> cachedKeys() const { return m_lruKeys; }
    std::size_t loadsInFlight() const { return m_inflight.size(); }
    // Before the application object goes: lets the loader's loads in
    // flight answer on the event loop (for a few seconds at most). An answer
    // left queued would be destroyed while the application holds its event
    // queue's lock, and a destroyed answer cancels its future by posting
    // into that queue: the process would never end.
    void finishLoadsBeforeExit();

    // Raised to 1, lowered to 1024.
    static double clampedPixelSize(double size);
    // The uri, "-" and the integer part of the size.
    static std::string thumbnailCacheKey(const std::string& uri, double maxPixelSize);
    // The cache key followed by "-hq" or "-ui".
    static std::string requestKey(const std::string& uri, double maxPixelSize, bool highQuality);

    // The default folder decoder: libvips through platform/imageio.
    static ThumbnailImage decodeFolderImage(const QString& path, double maxPixelSize);
    // The default folder resolver: the file the asset's reference names, found
    // again when it was renamed in its folder, else the stored path; none
    // unless that is a readable file.
    static std::optional<QString> storedReadablePath(const FolderDedupAsset& asset);

private:
    struct CacheEntry {
        std::string uri;
        ThumbnailImage image;
    };

    // Starts the source read on the utility pool; `done` gets its picture (or
    // nothing) once, on whichever thread the read ends.
    void startRead(const DedupAssetRef& asset, double maxPixelSize, bool highQuality,
                   std::function<void(ThumbnailImage)> done) const;
    // Starts a read recorded under `key`; when it ends the key leaves
    // `m_inflight` and, for a cached size, the picture is stored.
    QFuture<ThumbnailImage> startLoad(const std::string& key, const DedupAssetRef& asset, double maxPixelSize,
                                      bool highQuality, bool storeInMemory);
    void store(const std::string& key, const std::string& uri, ThumbnailImage image);
    void touch(const std::string& key);
    void trimToCapacity();

    Readers m_readers;
    // The ends of the reads run on the main thread; a guard on this object
    // tells them whether the loader is still there.
    QObject m_context;
    std::unordered_map<std::string, CacheEntry> m_memory;
    std::unordered_map<std::string, QFuture<ThumbnailImage>> m_inflight;
    std::vector<std::string> m_lruKeys;
};

} // namespace pq::sources
