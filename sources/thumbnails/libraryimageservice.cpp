/*
 * Gives a service that cannot cut out regions a default answer of no picture.
 */
#include "sources/thumbnails/libraryimageservice.h"

namespace pq::sources {

LibraryImageService::~LibraryImageService() = default;

ThumbnailImage LibraryImageService::requestImageRegion(const std::string&, double, double, double, double, int)
{
    return nullptr;
}

} // namespace pq::sources
