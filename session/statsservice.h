// The statistics as the screens read and change them: the statistics
// screen's totals and its two actions (the sharing switch and the reset),
// the bytes the latest commit freed for the rails' summary, and the
// removed-person counts the settings list. A commit records its statistics
// through the session's commit coordinator; everything else the screens do
// with the statistics goes through here, so no view holds a store.
//
// A value over the application's stores: cheap to make, one per screen.
// A store that has gone reads as empty and takes no change.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QPointer>

#include "kit/date.h"
#include "stats/cleanupcommunitysummary.h"
#include "stats/cleanupimpact.h"
#include "stats/cleanupstatsenvelope.h"
#include "stats/cleanupstatssnapshot.h"
#include "stats/deletedpersonstat.h"

class QObject;

namespace pq::stats {
class CleanupStatsStore;
class DeletedPersonStatsStore;
} // namespace pq::stats

namespace pq::session {

class StatsService {
public:
    struct Parts {
        // None: nothing was counted and nothing can be changed.
        stats::CleanupStatsStore* cleanup = nullptr;
        // None: no one was counted.
        stats::DeletedPersonStatsStore* removedPeople = nullptr;
    };

    StatsService() = default;
    explicit StatsService(Parts parts);
    // Over the cleanup statistics alone; the screens are made over it.
    StatsService(stats::CleanupStatsStore& cleanup); // NOLINT(google-explicit-constructor)

    bool hasStatistics() const { return !m_cleanup.isNull(); }
    const stats::CleanupStatsEnvelope& envelope() const;
    const stats::CleanupStatsSnapshot& snapshot() const;
    std::optional<stats::CleanupCommunitySummary> communitySummary() const;
    // What the latest commit of this run freed; none before one.
    std::optional<stats::CleanupImpact> lastImpact() const;
    // There is a statistics server to share with.
    bool canShare() const;

    void setShareOptIn(bool shareOptIn, kit::Date at);
    // Starts the statistics afresh, on this machine and in the cloud copy.
    void resetStatistics(kit::Date at);

    // How many committed photos of each person went.
    std::vector<stats::DeletedPersonStat> removedPeople() const;
    bool hasRemovedPeople() const;

    // Runs `changed` while `context` lives, each time what the statistics
    // screen shows changes (the totals, once their envelope is new too; the
    // community totals). None without the statistics.
    void onStatisticsChanged(QObject* context, std::function<void()> changed) const;
    // Likewise each time the removed-person counts change.
    void onRemovedPeopleChanged(QObject* context, std::function<void()> changed) const;

private:
    QPointer<stats::CleanupStatsStore> m_cleanup;
    QPointer<stats::DeletedPersonStatsStore> m_removedPeople;
};

} // namespace pq::session
