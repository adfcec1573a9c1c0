// Where the statistics store keeps its envelope: load once at start, save
// after every change. DualCleanupStatsStore is the real one.
//
// Only this machine's copy can fail the store: a load throws
// CleanupStatsUnreadableError when that copy is there but cannot be read, and
// a save throws when that copy could not be written (or may not be, being
// unreadable). The cloud copy's failures are logged and count as no copy.
#pragma once

#include <optional>
#include <vector>

#include <QString>

#include <qcoro/qcorotask.h>

#include "stats/cleanupstatsenvelope.h"

namespace pq::stats {

// A damaged copy of this machine's file that a write moved aside.
struct CleanupStatsSetAside {
    QString file;
    QString asidePath;
    // Why it could not be used.
    QString reason;
    // What stood whole in it was kept (the cloud copy's); else the
    // statistics there start afresh.
    bool salvaged = false;
};

class CleanupStatsBackend {
public:
    virtual ~CleanupStatsBackend() = default;
    // None when no usable copy exists.
    virtual QCoro::Task<std::optional<CleanupStatsEnvelope>> load() = 0;
    // Saves reach the files in call order.
    virtual QCoro::Task<> save(CleanupStatsEnvelope envelope) = 0;
    virtual QCoro::Task<> deleteAll() = 0;
    // The damaged copies moved aside since the last call, oldest first.
    virtual std::vector<CleanupStatsSetAside> takeSetAside() { return {}; }
};

} // namespace pq::stats
