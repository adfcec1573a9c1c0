#include "sources/thumbnails/libraryimageservice.h"

namespace pq::sources {

LibraryImageService::~LibraryImageService() = default;

} // namespace pq::sources
