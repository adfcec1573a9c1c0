// What the statistics store asks of the statistics server: post the pending
// removed events and fetch the community totals. CleanupStatsClient is the
// real one; tests may stand in for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "stats/cleanupcommunitysummary.h"
#include "stats/cleanupstatsenvelope.h"

namespace pq::stats {

class CleanupSharingService {
public:
    virtual ~CleanupSharingService() = default;
    // The ids of the events the server accepted, in upload order. Nothing is
    // sent when the envelope is not shared.
    virtual QCoro::Task<std::vector<std::string>> uploadPendingEvents(CleanupStatsEnvelope envelope) = 0;
    // None when anything went wrong.
    virtual QCoro::Task<std::optional<CleanupCommunitySummary>> fetchCommunitySummary() = 0;
    // Whether there is a server to share with at all (none is built in).
    virtual bool isConfigured() const { return true; }
};

} // namespace pq::stats
