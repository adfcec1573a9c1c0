// How the thumbnail loader asks the photo library for a picture of one of
// its assets. The photo-library source plugs its library in here; tests plug
// in a double.
//
// Threads: requestImage() is called on a worker thread; the handler may be
// called on any thread, once or several times (an opportunistic request
// first gives a degraded picture, then the final one).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/vision/bitmap.h"

namespace pq::sources {

// A decoded picture shared read-only between the cache and its users; null
// means no picture.
using ThumbnailImage = std::shared_ptr<const vision::Bitmap>;

struct LibraryImageRequestOptions {
    enum class DeliveryMode {
        opportunistic,
        highQualityFormat,
    };
    enum class ResizeMode {
        fast,
        exact,
    };
    enum class ContentMode {
        aspectFit,
        aspectFill,
    };

    DeliveryMode deliveryMode = DeliveryMode::opportunistic;
    ResizeMode resizeMode = ResizeMode::fast;
    ContentMode contentMode = ContentMode::aspectFill;
    // Photos held only in the cloud are downloaded.
    bool networkAccessAllowed = true;

    bool operator==(const LibraryImageRequestOptions&) const = default;
};

// One call of the result handler. Every flag false and no image means the
// library had nothing to give.
struct LibraryImageAnswer {
    ThumbnailImage image;
    bool cancelled = false;
    bool failed = false;
    bool degraded = false;
};

class LibraryImageService {
public:
    using ResultHandler = std::function<void(const LibraryImageAnswer& answer)>;

    virtual ~LibraryImageService();

    // Asks for the asset's picture for a square target of `targetSize`
    // pixels a side. The handler is copied and may be dropped without being
    // called (the request then answers nothing).
    virtual void requestImage(const std::string& localIdentifier, int targetSize,
                              const LibraryImageRequestOptions& options, ResultHandler handler) = 0;

    // A part of the asset's upright picture in fractions of its size, its
    // long side at most `maxPixelSize` and never more than the original's
    // own pixels there; null when the library cannot give one (the
    // default). Blocks; called on a worker thread.
    virtual ThumbnailImage requestImageRegion(const std::string& localIdentifier, double x, double y, double width,
                                              double height, int maxPixelSize);
};

} // namespace pq::sources
