// What the statistics of a commit need from the photo library: its people
// albums (for the removed-person counts) and the file sizes of each photo
// (for the space a commit frees). Both are called off the main thread.
#pragma once

#include "stats/photoassetresource.h"
#include "stats/store/deletedpersonstatsstore.h"

namespace pq::sources {
class ApplePhotosSource;
}

namespace pq::session {

stats::FaceAlbumLister faceAlbumLister(const sources::ApplePhotosSource& photos);
stats::PhotoResourceLister photoResourceLister(const sources::ApplePhotosSource& photos);

} // namespace pq::session
