/*
 * Answers the thumbnail loader by blocking calls into the photo library: the handler runs on the
 * calling thread before requestImage() returns. Of the options only the content mode has an effect
 * here. Standard exceptions from the library become a failed answer or a null picture.
 */
#include "sources/photos/photolibraryimageservice.h"

namespace pq::sources {

PhotoLibraryImageService::PhotoLibraryImageService(std::shared_ptr<photolibrary::PhotoLibrary> library)
    : m_library(std::move(library))
{
}

void PhotoLibraryImageService::requestImage(const std::string& localIdentifier, int targetSize,
                                            const LibraryImageRequestOptions& options, ResultHandler handler)
{
    if (!handler)
        return;
    LibraryImageAnswer answer;
    try {
        const auto mode = options.contentMode == LibraryImageRequestOptions::ContentMode::aspectFill
            ? photolibrary::ContentMode::aspectFill
            : photolibrary::ContentMode::aspectFit;
        // Chosen per call and not kept in m_library, so concurrent requests only read the member.
        // A failure to open the shared library is answered too.
        const auto library = m_library ? m_library : photolibrary::PhotoLibrary::shared();
        answer.image = std::make_shared<const vision::Bitmap>(
            library->requestImage(localIdentifier, targetSize, targetSize, mode));
    } catch (const std::exception&) {
        // An asset without a readable file, or gone: the loader shows nothing.
        answer.image.reset();
        answer.failed = true;
    }
    // Called outside the try, so an exception from the handler itself is not taken for a failed
    // read.
    handler(answer);
}

ThumbnailImage PhotoLibraryImageService::requestImageRegion(const std::string& localIdentifier, double x, double y,
                                                           double width, double height, int maxPixelSize)
{
    try {
        const auto library = m_library ? m_library : photolibrary::PhotoLibrary::shared();
        return std::make_shared<const vision::Bitmap>(
            library->requestImageRegion(localIdentifier, x, y, width, height, maxPixelSize));
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace pq::sources
