/*
 * Passes reads and changes of the statistics on to two stores it does not own. Both are held by
 * QPointer, which turns null when its store is destroyed, so each method tests its store first and
 * answers with an empty value, or does nothing, without one. The two subscribing methods connect
 * straight to the stores' signals.
 */
#include "session/statsservice.h"

#include <QObject>

#include "stats/store/cleanupstatsstore.h"
#include "stats/store/deletedpersonstatsstore.h"

namespace pq::session {

StatsService::StatsService(Parts parts)
    : m_cleanup(parts.cleanup)
    , m_removedPeople(parts.removedPeople)
{
}

// The removed-person store stays null here, so removedPeople() gives an empty list and
// hasRemovedPeople() false.
StatsService::StatsService(stats::CleanupStatsStore& cleanup)
    : m_cleanup(&cleanup)
{
}

const stats::CleanupStatsEnvelope& StatsService::envelope() const
{
    // A reference is returned, so the empty envelope has to outlive the call; a local one would
    // dangle.
    static const stats::CleanupStatsEnvelope none;
    return m_cleanup ? m_cleanup->envelope() : none;
}

const stats::CleanupStatsSnapshot& StatsService::snapshot() const
{
    static const stats::CleanupStatsSnapshot none;
    return m_cleanup ? m_cleanup->snapshot() : none;
}

std::optional<stats::CleanupCommunitySummary> StatsService::communitySummary() const
{
    return m_cleanup ? m_cleanup->communitySummary() : std::nullopt;
}

std::optional<stats::CleanupImpact> StatsService::lastImpact() const
{
    return m_cleanup ? m_cleanup->lastImpact() : std::nullopt;
}

bool StatsService::canShare() const
{
    return m_cleanup && m_cleanup->canShare();
}

void StatsService::setShareOptIn(bool shareOptIn, kit::Date at)
{
    if (m_cleanup)
        m_cleanup->setShareOptIn(shareOptIn, at);
}

void StatsService::resetStatistics(kit::Date at)
{
    if (m_cleanup)
        m_cleanup->resetStatistics(at);
}

std::vector<stats::DeletedPersonStat> StatsService::removedPeople() const
{
    return m_removedPeople ? m_removedPeople->stats() : std::vector<stats::DeletedPersonStat>{};
}

bool StatsService::hasRemovedPeople() const
{
    return m_removedPeople && !m_removedPeople->stats().empty();
}

void StatsService::onStatisticsChanged(QObject* context, std::function<void()> changed) const
{
    // The store is tested only at the time of the call: without one nothing is connected and
    // `changed` is dropped.
    if (!m_cleanup)
        return;
    // The store publishes its envelope and then its snapshot: the second
    // signal comes with both new.
    QObject::connect(m_cleanup.data(), &stats::CleanupStatsStore::snapshotChanged, context, changed);
    // The first connection took a copy of `changed`, so only this last one may move it.
    QObject::connect(m_cleanup.data(), &stats::CleanupStatsStore::communitySummaryChanged, context, std::move(changed));
}

void StatsService::onRemovedPeopleChanged(QObject* context, std::function<void()> changed) const
{
    if (!m_removedPeople)
        return;
    QObject::connect(m_removedPeople.data(), &stats::DeletedPersonStatsStore::statsChanged, context,
                     std::move(changed));
}

} // namespace pq::session
