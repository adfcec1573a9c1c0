/*
 * Loads thumbnails for folder and library photos, sharing running reads and keeping small pictures
 * in memory. loadImage() looks in the cache, then among the reads under way, and only then starts
 * one; requestImage() skips the cache. startLoad() registers the read, startRead() hands it to a
 * worker pool, and the result is posted to the main thread, where the maps are updated and the
 * waiters released. A missing or unreadable picture comes out as null, not as an exception.
 * m_lruKeys holds the cache keys from least to most recently used and must change together with
 * m_memory.
 */
#include "sources/thumbnails/photothumbnailloader.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "platform/imageio/imagedecoder.h"
#include "sources/contracts/filereference.h"
#include "sources/contracts/photosdedupasset.h"

namespace pq::sources {

namespace {

// A size handed to a decoder: its integer part, at least one pixel, and
// small enough for an int.
int decoderPixelSize(double size)
{
    constexpr double largest = 1 << 20;
    // Negated so that NaN also ends here. 0.4 gives 1, 300.7 gives 300 and 2000000 gives 1048576.
    if (!(size >= 1.0))
        return 1;
    return static_cast<int>(std::min(size, largest));
}

// One library request. The handler may be called several times and on any
// thread; only its first answer gets through. When every copy of the handler
// is dropped without an answer, the read answers none rather than leaving
// its waiters (and the loader's in-flight entry) hanging forever.
class LibraryRead {
public:
    LibraryRead(bool highQuality, std::function<void(ThumbnailImage)> done)
        : m_highQuality(highQuality)
        , m_done(std::move(done))
    {
    }
    ~LibraryRead() { answer(nullptr); }
    LibraryRead(const LibraryRead&) = delete;
    LibraryRead& operator=(const LibraryRead&) = delete;

    void handle(const LibraryImageAnswer& result)
    {
        // Checked before the degraded flag, so a cancelled or failed request ends the wait even if
        // it is also marked degraded.
        if (result.cancelled || result.failed)
            return answer(nullptr);
        // An opportunistic request first delivers a degraded picture; wait
        // for the final one.
        if (!m_highQuality && result.degraded)
            return;
        if (!result.image || result.image->isEmpty())
            return answer(nullptr);
        answer(result.image);
    }

    void answer(ThumbnailImage image)
    {
        {
            // The lock covers just the flag. Whoever sets it calls m_done after the release, so
            // m_done may come back here without a deadlock.
            const std::lock_guard lock(m_mutex);
            if (m_answered)
                return;
            m_answered = true;
        }
        m_done(std::move(image));
    }

private:
    const bool m_highQuality;
    std::function<void(ThumbnailImage)> m_done;
    std::mutex m_mutex;
    bool m_answered = false;
};

// Waits for a read without assuming it gives a result: a read whose
// continuation never ran (its loader went away) counts as none.
QCoro::Task<ThumbnailImage> awaitImage(QFuture<ThumbnailImage> future)
{
    // Waits as for a void future, so that the result is read only after its presence is checked.
    // result() copies the pointer and leaves it for the other waiters of a shared read.
    co_await QFuture<void>(future);
    if (future.isCanceled() || future.resultCount() == 0)
        co_return ThumbnailImage();
    co_return future.result();
}

} // namespace

PhotoThumbnailLoader::PhotoThumbnailLoader(Readers readers)
    : m_readers(std::move(readers))
{
    // The folder readers get defaults, so startRead() can call them unchecked; the library has
    // none and is tested there.
    if (!m_readers.resolveFolderFile)
        m_readers.resolveFolderFile = &PhotoThumbnailLoader::storedReadablePath;
    if (!m_readers.decodeFolderImage)
        m_readers.decodeFolderImage = &PhotoThumbnailLoader::decodeFolderImage;
}

PhotoThumbnailLoader::~PhotoThumbnailLoader() = default;

void PhotoThumbnailLoader::finishLoadsBeforeExit()
{
    // Finished reads arrive as posted work, so events must be processed for the count to fall. The
    // limit of 500 rounds keeps a read that never ends from blocking the exit.
    for (int round = 0; round < 500 && loadsInFlight() > 0; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void PhotoThumbnailLoader::setLibraryImageService(std::shared_ptr<LibraryImageService> library)
{
    m_readers.library = std::move(library);
}

void PhotoThumbnailLoader::setFolderFileResolver(FolderFileResolver resolver)
{
    m_readers.resolveFolderFile = resolver ? std::move(resolver) : &PhotoThumbnailLoader::storedReadablePath;
}

// NaN fails both comparisons and comes back unchanged, so callers refuse it before; infinity
// becomes maxPixelSize.
double PhotoThumbnailLoader::clampedPixelSize(double size)
{
    if (size < minPixelSize)
        return minPixelSize;
    if (size > maxPixelSize)
        return maxPixelSize;
    return size;
}

// The fraction is dropped, so 300.2 and 300.9 share the key "a-300" for a photo "a". The buffer
// has room for the largest finite double, which has 309 digits.
std::string PhotoThumbnailLoader::thumbnailCacheKey(const std::string& uri, double maxPixelSize)
{
    double whole = std::trunc(maxPixelSize);
    if (whole == 0.0)
        whole = 0.0; // no "-0"
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.0f", whole);
    return uri + "-" + digits;
}

// The suffix keeps these reads apart from those of loadImage() in the shared m_inflight map: the
// result of "a-300" is stored in memory, that of "a-300-ui" is not.
std::string PhotoThumbnailLoader::requestKey(const std::string& uri, double maxPixelSize, bool highQuality)
{
    return thumbnailCacheKey(uri, maxPixelSize) + (highQuality ? "-hq" : "-ui");
}

// Looks without starting a read. A hit counts as a use and moves the entry to the end of the
// eviction order.
ThumbnailImage PhotoThumbnailLoader::cachedImage(const DedupAsset& asset, double maxPixelSize)
{
    if (std::isnan(maxPixelSize))
        return nullptr;
    const double size = clampedPixelSize(maxPixelSize);
    if (size > maxCachedPixelSize)
        return nullptr;
    const std::string key = thumbnailCacheKey(asset.uri(), size);
    const auto found = m_memory.find(key);
    if (found == m_memory.end())
        return nullptr;
    touch(key);
    return found->second.image;
}

QCoro::Task<ThumbnailImage> PhotoThumbnailLoader::loadImage(DedupAssetRef asset, double maxPixelSize)
{
    // A NaN size would form no key.
    if (!asset || std::isnan(maxPixelSize))
        co_return ThumbnailImage();
    const double size = clampedPixelSize(maxPixelSize);
    // Large pictures are not kept in memory; they are read anew unless the same read is under way.
    if (size > maxCachedPixelSize)
        co_return co_await requestImage(std::move(asset), size, false);

    const std::string key = thumbnailCacheKey(asset->uri(), size);
    if (const auto found = m_memory.find(key); found != m_memory.end()) {
        touch(key);
        // A copy: QCoro moves from a non-const lvalue given to co_return,
        // which would empty the cache entry.
        ThumbnailImage image = found->second.image;
        co_return image;
    }
    QFuture<ThumbnailImage> load;
    // Joins a read of the same picture, so several views asking at once cost one read.
    if (const auto running = m_inflight.find(key); running != m_inflight.end())
        load = running->second;
    else
        load = startLoad(key, asset, size, false, true);
    co_return co_await awaitImage(std::move(load));
}

// Unlike loadImage() it takes the size as given, without clamping, and does not cache the result.
// Equal requests share a read only while it runs.
QCoro::Task<ThumbnailImage> PhotoThumbnailLoader::requestImage(DedupAssetRef asset, double maxPixelSize,
                                                               bool highQuality)
{
    // The integer part of the size forms the key: refuse what has none.
    if (!asset || !std::isfinite(maxPixelSize))
        co_return ThumbnailImage();
    const std::string key = requestKey(asset->uri(), maxPixelSize, highQuality);
    QFuture<ThumbnailImage> load;
    if (const auto running = m_inflight.find(key); running != m_inflight.end())
        load = running->second;
    else
        load = startLoad(key, asset, maxPixelSize, highQuality, false);
    co_return co_await awaitImage(std::move(load));
}

QFuture<ThumbnailImage> PhotoThumbnailLoader::startLoad(const std::string& key, const DedupAssetRef& asset,
                                                        double maxPixelSize, bool highQuality, bool storeInMemory)
{
    auto promise = std::make_shared<QPromise<ThumbnailImage>>();
    promise->start();
    QFuture<ThumbnailImage> done = promise->future();
    // Entered before the read starts, so the entry is there by the time the completion erases it.
    m_inflight.insert_or_assign(key, done);
    // The end of the read comes back to the main thread as our own posted
    // work, which looks at the loader there and hands the picture to whoever
    // waits even when the loader went meanwhile. No continuation of Qt's on
    // the read: Qt 6.4 runs one on the reading thread racily with the
    // future's setup and crashed in it under load.
    QPointer<QObject> alive(&m_context);
    startRead(asset, maxPixelSize, highQuality,
              [this, alive, promise, key, uri = asset->uri(), storeInMemory](ThumbnailImage image) {
                  platform::postToMainThread([this, alive, promise, key, uri, storeInMemory, image = std::move(image)] {
                      // m_context goes with the loader, so once the pointer is null no member may
                      // be touched.
                      if (alive) {
                          m_inflight.erase(key);
                          // A null picture is not stored, so a later request tries again. The maps
                          // are brought up to date before finish() lets the waiters go on, as they
                          // may ask the loader again at once.
                          if (storeInMemory && image)
                              store(key, uri, image);
                      }
                      promise->addResult(image);
                      promise->finish();
                  });
              });
    return done;
}

void PhotoThumbnailLoader::startRead(const DedupAssetRef& asset, double maxPixelSize, bool highQuality,
                                     std::function<void(ThumbnailImage)> done) const
{
    if (auto folder = std::dynamic_pointer_cast<FolderDedupAsset>(asset)) {
        // The job takes copies of the readers because the loader may be destroyed while it runs.
        platform::startOnPool(platform::workerPool(platform::TaskPriority::utility),
                              [folder = std::move(folder), resolve = m_readers.resolveFolderFile,
                               decode = m_readers.decodeFolderImage, maxPixelSize, done = std::move(done)] {
                                  ThumbnailImage image;
                                  try {
                                      if (const std::optional<QString> path = resolve(*folder)) {
                                          image = decode(*path, maxPixelSize);
                                          if (image && image->isEmpty())
                                              image = nullptr;
                                      }
                                  } catch (...) {
                                      // Whatever is thrown, done() must still be called, or the
                                      // future would never finish.
                                      image = nullptr;
                                  }
                                  done(std::move(image));
                              });
        return;
    }
    auto photo = std::dynamic_pointer_cast<PhotosDedupAsset>(asset);
    if (!photo || !m_readers.library) {
        done(nullptr);
        return;
    }

    auto read = std::make_shared<LibraryRead>(highQuality, std::move(done));
    LibraryImageRequestOptions options;
    // Must agree with the flag given to LibraryRead: only an opportunistic read waits past a
    // degraded picture.
    options.deliveryMode = highQuality ? LibraryImageRequestOptions::DeliveryMode::highQualityFormat
                                       : LibraryImageRequestOptions::DeliveryMode::opportunistic;
    options.resizeMode = LibraryImageRequestOptions::ResizeMode::fast;
    options.contentMode = LibraryImageRequestOptions::ContentMode::aspectFill;
    options.networkAccessAllowed = true;
    platform::startOnPool(platform::workerPool(platform::TaskPriority::utility),
                          [read = std::move(read), library = m_readers.library, id = photo->uri(),
                           size = decoderPixelSize(maxPixelSize), options]() mutable {
                              try {
                                  library->requestImage(id, size, options, [read](const LibraryImageAnswer& answer) {
                                      read->handle(answer);
                                  });
                              } catch (...) {
                                  // If the handler answered before the exception, this second
                                  // answer is ignored.
                                  read->answer(nullptr);
                              }
                          });
}

// Prepares the read without doing it: the work and its blocking happen when the returned function
// is called. That function holds copies of what it needs and does not refer to the loader. An
// empty function means that nothing can read this asset, while a null picture from the function
// means that this read failed. Nothing is cached or shared here.
PhotoThumbnailLoader::RegionReader PhotoThumbnailLoader::regionReader(const DedupAssetRef& asset, double x, double y,
                                                                    double width, double height,
                                                                    int maxPixelSize) const
{
    if (auto folder = std::dynamic_pointer_cast<FolderDedupAsset>(asset)) {
        return [folder = std::move(folder), resolve = m_readers.resolveFolderFile, x, y, width, height,
                maxPixelSize]() -> ThumbnailImage {
            try {
                const std::optional<QString> path = resolve(*folder);
                if (!path)
                    return nullptr;
                auto bitmap = imageio::decodeImageRegion(std::filesystem::path(QFile::encodeName(*path).toStdString()),
                                                         imageio::ImageRegion{x, y, width, height}, maxPixelSize);
                if (bitmap.isEmpty())
                    return nullptr;
                return std::make_shared<const vision::Bitmap>(std::move(bitmap));
            } catch (...) {
                return nullptr;
            }
        };
    }
    auto photo = std::dynamic_pointer_cast<PhotosDedupAsset>(asset);
    if (!photo || !m_readers.library)
        return {};
    return [library = m_readers.library, id = photo->uri(), x, y, width, height, maxPixelSize]() -> ThumbnailImage {
        try {
            ThumbnailImage image = library->requestImageRegion(id, x, y, width, height, maxPixelSize);
            return image && !image->isEmpty() ? image : nullptr;
        } catch (...) {
            return nullptr;
        }
    };
}

void PhotoThumbnailLoader::store(const std::string& key, const std::string& uri, ThumbnailImage image)
{
    m_memory.insert_or_assign(key, CacheEntry{uri, std::move(image)});
    // Touched before trimming, so the new entry is last in line and older ones go first.
    touch(key);
    trimToCapacity();
}

void PhotoThumbnailLoader::touch(const std::string& key)
{
    // Removing first keeps each key once. The argument must not refer into m_lruKeys itself, as
    // the erase moves its elements.
    std::erase(m_lruKeys, key);
    m_lruKeys.push_back(key);
}

// Drops from the front, the least recently used. If a, b and c are stored and a is used again, the
// order is b, c, a, so b goes first.
void PhotoThumbnailLoader::trimToCapacity()
{
    while (m_memory.size() > maxCachedUIImages && !m_lruKeys.empty()) {
        m_memory.erase(m_lruKeys.front());
        m_lruKeys.erase(m_lruKeys.begin());
    }
}

void PhotoThumbnailLoader::evictImages(const std::string& uri)
{
    // By the photo each entry was stored for, not by key prefix alone: the
    // keys of photo "a" would otherwise also catch those of a photo "a-b".
    std::erase_if(m_memory, [&uri](const auto& entry) { return entry.second.uri == uri; });
    // Keys without an entry would otherwise make trimToCapacity() spend rounds that free nothing.
    std::erase_if(m_lruKeys, [this](const std::string& key) { return !m_memory.contains(key); });
}

void PhotoThumbnailLoader::clearMemoryCache()
{
    m_memory.clear();
    m_lruKeys.clear();
}

// The default folder reader; a failed decode and an empty bitmap both give null.
ThumbnailImage PhotoThumbnailLoader::decodeFolderImage(const QString& path, double maxPixelSize)
{
    try {
        auto bitmap = imageio::decodeImage(std::filesystem::path(QFile::encodeName(path).toStdString()), decoderPixelSize(maxPixelSize));
        if (bitmap.isEmpty())
            return nullptr;
        return std::make_shared<const vision::Bitmap>(std::move(bitmap));
    } catch (...) {
        return nullptr;
    }
}

// The default resolver. Whether the file exists and can be read is checked anew at each read, as
// it may have changed since the asset was recorded.
std::optional<QString> PhotoThumbnailLoader::storedReadablePath(const FolderDedupAsset& asset)
{
    const auto path = resolveReadableFileURL(asset.fileReferenceURI(), asset.sourceFilePath());
    if (!path)
        return std::nullopt;
    const QFileInfo info(*path);
    if (!info.isFile() || !info.isReadable())
        return std::nullopt;
    return info.absoluteFilePath();
}

} // namespace pq::sources
