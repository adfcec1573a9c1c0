// What the statistics of a commit need from the photo library, for the
// composition root to put into the session's environment: its people albums
// (for the removed-person counts), the file sizes of each photo (for the
// space a commit frees), and the recording of removed people. The listers
// are called off the main thread; the recorder runs on it.
#pragma once

#include "session/commit.h"
#include "stats/photoassetresource.h"
#include "stats/store/deletedpersonstatsstore.h"

namespace pq::sources {
class ApplePhotosSource;
}

namespace pq::session {

stats::FaceAlbumLister faceAlbumLister(const sources::ApplePhotosSource& photos);
stats::PhotoResourceLister photoResourceLister(const sources::ApplePhotosSource& photos);
// Counts the people of the committed photos that are photo-library photos
// into the store; other photos are passed over.
RemovedPeopleRecorder removedPeopleRecorder(stats::DeletedPersonStatsStore& store);

} // namespace pq::session
