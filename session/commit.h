// What the commit of staged rejects reports per source: the statistics
// disposition of a destination's result and its one summary line.
#pragma once

#include <QString>

#include "sources/contracts/photoscommitresult.h"
#include "stats/cleanupdisposition.h"

namespace pq::session {

stats::CleanupDisposition cleanupDisposition(const destinations::PhotosCommitDisposition& disposition);
// "12 added to Keep", "3 moved to Recently Deleted", "2 moved to Trash".
QString commitSummaryLine(const destinations::PhotosCommitResult& result);

} // namespace pq::session
