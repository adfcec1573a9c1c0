/*
 * Checks an image source laid over a thumbnail loader whose file lookup and decoding are replaced
 * by lambdas, so no picture is read from disk. A request goes from the source to the loader, which
 * resolves the path, decodes at the asked size and finishes a future while the test runs the event
 * loop. The source and the test share one loader, so its list of cached keys shows what a request
 * left behind and what a purge through the source removed.
 */
#include "session/imagesource.h"

#include <atomic>

#include <gtest/gtest.h>

#include "platform/core/executors.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/thumbnails/photothumbnailloader.h"
#include "support/qtwait.h"

namespace pq::session {
namespace {

sources::DedupAssetRef folderPhoto(const std::string& uri, const QString& path)
{
    sources::FolderDedupAsset::Fields fields;
    fields.rootId = QStringLiteral("root");
    fields.fileReferenceURI = uri;
    fields.fileName = QStringLiteral("photo.jpg");
    fields.sourceFilePath = path;
    fields.pixelSize = {4000, 3000};
    return sources::FolderDedupAsset::make(std::move(fields));
}

// The analysis asks the thumbnail loader for its 512-pixel images, past its
// cache, and a purge empties that cache.
TEST(ThumbnailLoaderImageSource, RequestsLargeImagesAndPurgesTheCache)
{
    std::atomic<int> decodes{0};
    // Atomic because the decoder that writes it may run on a worker thread while the test body
    // reads it.
    std::atomic<double> lastSize{0.0};
    sources::PhotoThumbnailLoader::Readers readers;
    readers.resolveFolderFile = [](const sources::FolderDedupAsset& asset) -> std::optional<QString> {
        if (asset.sourceFilePath().startsWith(QStringLiteral("/gone/")))
            return std::nullopt;
        return asset.sourceFilePath();
    };
    readers.decodeFolderImage = [&](const QString&, double maxPixelSize) -> sources::ThumbnailImage {
        ++decodes;
        lastSize = maxPixelSize;
        auto bitmap = std::make_shared<vision::Bitmap>();
        bitmap->width = int(maxPixelSize);
        bitmap->height = int(maxPixelSize * 0.75);
        bitmap->rgb.assign(std::size_t(bitmap->width) * std::size_t(bitmap->height) * 3, 128);
        return bitmap;
    };
    sources::PhotoThumbnailLoader loader(readers);
    const ImageSource source = ImageSource::thumbnailLoader(loader);

    QFuture<ImageRef> image = source.request(folderPhoto("a", QStringLiteral("/photos/a.jpg")), 512);
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return image.isFinished(); }));
    ASSERT_TRUE(image.result());
    EXPECT_EQ(image.result()->width, 512);
    EXPECT_DOUBLE_EQ(lastSize.load(), 512.0);
    // Large pictures are never kept.
    EXPECT_TRUE(loader.cachedKeys().empty());

    QFuture<ImageRef> missing = source.request(folderPhoto("b", QStringLiteral("/gone/b.jpg")), 512);
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return missing.isFinished(); }));
    // A file that can't be resolved still finishes the future, with a null image.
    EXPECT_EQ(missing.result(), nullptr);

    // A list thumbnail is cached; the session's purge drops it.
    bool cached = false;
    // The lambda needs a name: its coroutine reaches the captures through the lambda object, which
    // must live until the coroutine ends.
    auto list = [&]() -> QCoro::Task<> {
        co_await loader.loadImage(folderPhoto("c", QStringLiteral("/photos/c.jpg")), 120.0);
        cached = true;
    };
    QCoro::waitFor(list());
    ASSERT_TRUE(cached);
    EXPECT_EQ(loader.cachedKeys().size(), 1u);
    source.purgeMemory();
    EXPECT_TRUE(loader.cachedKeys().empty());
    // The decoder captures locals by reference, so pool work has to end before they go out of
    // scope.
    platform::waitForWorkerPools();
}

} // namespace
} // namespace pq::session
