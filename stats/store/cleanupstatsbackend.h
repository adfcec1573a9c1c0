// Where the statistics store keeps its envelope: load once at start, save
// after every change. DualCleanupStatsStore is the real one. None of the
// operations reports an error.
#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include "stats/cleanupstatsenvelope.h"

namespace pq::stats {

class CleanupStatsBackend {
public:
    virtual ~CleanupStatsBackend() = default;
    // None when no usable copy exists.
    virtual QCoro::Task<std::optional<CleanupStatsEnvelope>> load() = 0;
    // Saves reach the files in call order.
    virtual QCoro::Task<> save(CleanupStatsEnvelope envelope) = 0;
    virtual QCoro::Task<> deleteAll() = 0;
};

} // namespace pq::stats
