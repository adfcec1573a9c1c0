// What the commit of staged rejects reports and records: the statistics
// disposition of a destination's result, its one summary line, the staged
// photos grouped by source, and the statistics collaborators a commit
// records into (given by the session's environment).
//
// Threads: plain functions and values; a recorder runs on the main thread.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <QString>

#include <qcoro/qcorotask.h>

#include "sources/contracts/dedupasset.h"
#include "sources/contracts/photoscommitresult.h"
#include "stats/cleanupdisposition.h"
#include "stats/photoassetresource.h"

namespace pq::stats {
class CleanupStatsStore;
} // namespace pq::stats

namespace pq::storage {
class PlaceNameCache;
}

namespace pq::session {

stats::CleanupDisposition cleanupDisposition(const destinations::PhotosCommitDisposition& disposition);
// "12 added to Keep", "3 moved to Recently Deleted", "2 moved to Trash".
QString commitSummaryLine(const destinations::PhotosCommitResult& result);
// Keyed by type id, input order kept; a photo listed twice counts once.
std::map<std::string, sources::DedupAssetList> groupRejectsBySource(const sources::DedupAssetList& assets);

// Counts the people shown in photo-library photos a commit carried out.
using RemovedPeopleRecorder = std::function<QCoro::Task<>(sources::DedupAssetList committed)>;

// Where a commit records what it did.
struct CommitStatistics {
    // One statistics event per kind of source committed; none: not recorded.
    stats::CleanupStatsStore* cleanup = nullptr;
    // Given the committed photos of the photo library; none: not counted.
    RemovedPeopleRecorder recordRemovedPeople;
    // The files of a library photo, for the space a commit frees; none: the
    // sizes of library photos stay unknown.
    stats::PhotoResourceLister photoResources;
    // The place names the events' cities and countries come from; none:
    // the photos' own.
    const storage::PlaceNameCache* placeNames = nullptr;
};

} // namespace pq::session
