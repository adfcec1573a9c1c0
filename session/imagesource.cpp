/*
 * Builds the two kinds of image source, each a set of callbacks that the analysis calls without
 * knowing where the pictures come from. One passes requests to the thumbnail loader through a
 * coroutine, the other decodes folder files on a worker. In both, a standard exception while
 * getting the image becomes a null image, so the waiting side receives a result rather than an
 * error.
 */
#include "session/imagesource.h"

#include <exception>
#include <filesystem>

#include <QFile>
#include <QFileInfo>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "platform/imageio/imagedecoder.h"
#include "platform/imageio/imageproperties.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/thumbnails/photothumbnailloader.h"

namespace pq::session {

namespace {

// The future is already finished when returned, so a caller waiting on it goes on with a null
// image and no task is started.
QFuture<ImageRef> noImage()
{
    QPromise<ImageRef> promise;
    promise.start();
    promise.addResult(ImageRef{});
    promise.finish();
    return promise.future();
}

// Takes the asset by value because the coroutine outlives the call that spawned it; the loader is
// only referenced and must still exist when the request ends.
QCoro::Task<> answerFromLoader(sources::PhotoThumbnailLoader& loader, sources::DedupAssetRef asset, int maxPixelSize,
                               std::shared_ptr<QPromise<ImageRef>> promise)
{
    ImageRef image;
    try {
        image = co_await loader.requestImage(std::move(asset), double(maxPixelSize), true);
    } catch (const std::exception&) {
        // A photo without an image is passed over by the analysis.
    }
    // Reached after a failure too, with a null image. The result has to go in before finish(),
    // since a finished promise accepts no more.
    promise->addResult(std::move(image));
    promise->finish();
}

// A folder photo whose file is still a regular file with something in it.
bool fileIsThere(const QString& path)
{
    const QFileInfo file(path);
    // A file of 0 bytes counts as absent, so a photo backed by one is not confirmed as unreadable.
    return file.isFile() && file.size() > 0;
}

} // namespace

ImageSource ImageSource::thumbnailLoader(sources::PhotoThumbnailLoader& loader)
{
    ImageSource source;
    source.request = [&loader](const sources::DedupAssetRef& asset, int maxPixelSize) -> QFuture<ImageRef> {
        auto promise = std::make_shared<QPromise<ImageRef>>();
        promise->start();
        // Taken before the promise is moved into the coroutine, which leaves the local pointer
        // null.
        QFuture<ImageRef> future = promise->future();
        platform::spawn(answerFromLoader(loader, asset, maxPixelSize, std::move(promise)), "analysis image");
        return future;
    };
    source.purgeMemory = [&loader] { loader.clearMemoryCache(); };
    source.confirmsUnreadable = [](const sources::DedupAsset& asset) {
        const auto* folderAsset = dynamic_cast<const sources::FolderDedupAsset*>(&asset);
        // Only folder photos can be confirmed; for others a missing image proves nothing about the
        // photo.
        if (!folderAsset)
            return false;
        const auto path = sources::PhotoThumbnailLoader::storedReadablePath(*folderAsset);
        return path && fileIsThere(*path);
    };
    return source;
}

ImageSource ImageSource::folderFiles()
{
    ImageSource source;
    source.request = [](const sources::DedupAssetRef& asset, int maxPixelSize) -> QFuture<ImageRef> {
        const auto* folderAsset = dynamic_cast<const sources::FolderDedupAsset*>(asset.get());
        if (!folderAsset)
            return noImage();
        // The path is worked out before the task starts, so the worker holds its own copy and
        // never touches the asset.
        std::filesystem::path file(QFile::encodeName(folderAsset->sourceFilePath()).toStdString());
        return platform::runDetached(platform::TaskPriority::utility, [file = std::move(file), maxPixelSize]() -> ImageRef {
            try {
                const imageio::ImageProperties properties = imageio::readImageProperties(file);
                return std::make_shared<const vision::Bitmap>(imageio::decodeImage(file, maxPixelSize, properties));
            } catch (const std::exception&) {
                // A photo without an image is passed over by the analysis.
                return {};
            }
        });
    };
    // Does nothing, but must be set: calling an empty std::function throws.
    source.purgeMemory = [] {};
    source.confirmsUnreadable = [](const sources::DedupAsset& asset) {
        const auto* folderAsset = dynamic_cast<const sources::FolderDedupAsset*>(&asset);
        return folderAsset && fileIsThere(folderAsset->sourceFilePath());
    };
    return source;
}

} // namespace pq::session
