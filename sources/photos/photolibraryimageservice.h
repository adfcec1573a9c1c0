// The thumbnail loader's way into the photo library: a picture of a library
// photo scaled for a square target, answered once with the final picture
// (the library scales its originals itself, there is no degraded first
// answer), and a part of the original at the resolution a zoom needs.
//
// Threads: requestImage() runs on the caller's worker thread, also several
// at the same time.
#pragma once

#include <memory>

#include "platform/photolibrary/photolibrary.h"
#include "sources/thumbnails/libraryimageservice.h"

namespace pq::sources {

class PhotoLibraryImageService final : public LibraryImageService {
public:
    // None means the shared library, opened at the first request.
    explicit PhotoLibraryImageService(std::shared_ptr<photolibrary::PhotoLibrary> library = nullptr);

    void requestImage(const std::string& localIdentifier, int targetSize, const LibraryImageRequestOptions& options,
                      ResultHandler handler) override;
    // The part from the original file; null when it cannot be read.
    ThumbnailImage requestImageRegion(const std::string& localIdentifier, double x, double y, double width,
                                      double height, int maxPixelSize) override;

private:
    std::shared_ptr<photolibrary::PhotoLibrary> m_library;
};

} // namespace pq::sources
