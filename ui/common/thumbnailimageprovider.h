// Photos for QML: the asynchronous image provider behind
// image://thumbnail/<pixel size>/<percent-encoded asset uri>. The size is
// the longest side wanted (the loader clamps it to 1…1024); the uri is
// encoded as encodeURIComponent does, so that slashes and other delimiters
// in it survive the URL:
//
//     Image { source: "image://thumbnail/240/" + encodeURIComponent(uri) }
//
// A request finds its asset through the resolver the composition root gives
// and asks PhotoThumbnailLoader::loadImage for its picture, which shares one
// load among all who ask for the same picture and caches list sizes. An
// unknown uri or a malformed id end in an error. A photo that gives no
// picture (a damaged file, a library photo without one) is answered with a
// transparent image of one pixel, not an error: the view shows its
// unavailable state (noPictureSize, see isNoPicture) and nothing is logged
// for a fault that is the file's, not the program's.
//
// Threads: the engine calls requestImageResponse() on its image reader
// thread. The resolver and the loader are used on the main thread only; the
// picture is turned into a QImage on a worker thread. Each response emits
// finished() exactly once, as its last act; cancel() finishes it at once and
// drops the picture when it arrives.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QQuickAsyncImageProvider>
#include <QString>

namespace pq::sources {
class DedupAsset;
class PhotoThumbnailLoader;
} // namespace pq::sources

namespace pq::ui {

class ThumbnailImageProvider : public QQuickAsyncImageProvider {
public:
    // The asset of a uri, or null when there is none. Main thread.
    using AssetResolver = std::function<std::shared_ptr<sources::DedupAsset>(const QString& uri)>;

    static constexpr const char* providerId = "thumbnail";
    // The size of the answer for a photo without a picture. In QML:
    //     picture.status === Image.Ready && picture.implicitWidth <= 1
    static constexpr int noPictureSize = 1;

    ThumbnailImageProvider(sources::PhotoThumbnailLoader& loader, AssetResolver resolver);
    ~ThumbnailImageProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // "image://thumbnail/<size>/<encoded uri>" for C++ models that hand QML
    // a ready source.
    static QString sourceUrl(const QString& uri, int pixelSize);

    struct Request {
        int pixelSize = 0;
        QString uri;
    };
    // The size and uri of an id; none when it is malformed (no size, a size
    // that is not a positive number, an empty uri).
    static std::optional<Request> parseId(const QString& id);

    // What the provider's pending requests share with it (defined in the
    // .cpp); it outlives the provider while they run.
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace pq::ui
