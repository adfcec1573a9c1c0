#include "stats/store/cleanupstatsstore.h"

#include <algorithm>
#include <exception>

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <qcoro/qcorosignal.h>

#include "storage/cloud/storageroots.h"
#include "platform/core/atomicfile.h"
#include "platform/core/mainthread.h"
#include "stats/cleanupstatscodec.h"
#include "stats/statsaggregation.h"
#include "stats/statscalendar.h"
#include "stats/store/dualcleanupstatsstore.h"
#include "stats/store/filecleanupstatsstore.h"
#include "stats/upload/cleanupstatsclient.h"

namespace pq::stats {

namespace {

std::optional<CleanupStatsEnvelope> readLocalFile(const QString& path)
{
    if (path.isEmpty() || QFileInfo(path).size() > FileCleanupStatsStore::maximumFileBytes)
        return std::nullopt;
    const platform::FileReadResult read = platform::readFile(path);
    if (!read.isOk())
        return std::nullopt;
    auto envelope = decodeCleanupStatsEnvelope(
        std::string_view(read.data.constData(), static_cast<std::size_t>(read.data.size())));
    if (!envelope || envelope->schemaVersion != CleanupStatsEnvelope::currentSchemaVersion)
        return std::nullopt;
    return envelope;
}

void sortUnique(std::vector<std::string>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

QCoro::Task<> tracked(QCoro::Task<> task, int* counter)
{
    co_await std::move(task);
    --*counter;
}

} // namespace

CleanupStatsStore::CleanupStatsStore(const QString& localFilePath, std::unique_ptr<CleanupStatsBackend> backend,
                                     CleanupSharingService& sharing, platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_sharing(sharing)
    , m_clock(clock)
{
    m_envelope = readLocalFile(localFilePath).value_or(CleanupStatsEnvelope::fresh(now()));
    m_snapshot = makeStatsSnapshot(m_envelope, StatsCalendar::current(), topLimit);
    if (m_backend) {
        m_initialLoadRunning = true;
        run(initialLoad());
    }
}

CleanupStatsStore::~CleanupStatsStore() = default;

CleanupStatsStore& CleanupStatsStore::shared()
{
    static CleanupStatsStore* store = [] {
        QString path;
        std::unique_ptr<CleanupStatsBackend> backend;
        try {
            path = QDir(storage::applicationSupportRoot()).filePath(QString::fromLatin1(FileCleanupStatsStore::fileName));
            backend = DualCleanupStatsStore::makeDefault();
        } catch (const std::exception&) {
            // In memory only: nothing is loaded beyond the first read, nothing saved.
        }
        return new CleanupStatsStore(path, std::move(backend), CleanupStatsClient::shared());
    }();
    return *store;
}

kit::Date CleanupStatsStore::now() const
{
    return kit::Date{m_clock.wallSecondsSince1970()};
}

void CleanupStatsStore::run(QCoro::Task<> task)
{
    ++m_tasksRunning;
    platform::spawn(tracked(std::move(task), &m_tasksRunning), "cleanup statistics");
}

void CleanupStatsStore::publish(CleanupStatsEnvelope envelope)
{
    m_envelope = std::move(envelope);
    Q_EMIT envelopeChanged();
    m_snapshot = makeStatsSnapshot(m_envelope, StatsCalendar::current(), topLimit);
    Q_EMIT snapshotChanged();
}

void CleanupStatsStore::applyEnvelope(CleanupStatsEnvelope envelope)
{
    publish(std::move(envelope));
    // Started at once: the saves queue at the files in the order of the changes.
    if (m_backend)
        run(m_backend->save(m_envelope));
    if (m_envelope.shareOptIn && !m_envelope.pendingShareEventIds.empty())
        run(refreshSharing());
}

void CleanupStatsStore::change(Change change)
{
    CleanupStatsEnvelope next = change(m_envelope);
    if (m_initialLoadRunning)
        m_changesDuringLoad.push_back(std::move(change));
    applyEnvelope(std::move(next));
}

void CleanupStatsStore::recordCommit(const std::vector<CleanupContribution>& contributions,
                                     const std::set<std::string>& committedURIs,
                                     std::optional<CleanupDisposition> photosDisposition,
                                     std::optional<CleanupDisposition> folderDisposition, kit::Date at)
{
    std::vector<CleanupContribution> kept;
    for (const CleanupContribution& contribution : contributions) {
        if (committedURIs.contains(contribution.uri))
            kept.push_back(contribution);
    }
    if (kept.empty())
        return;
    std::vector<CleanupEvent> newEvents;
    if (photosDisposition) {
        if (auto event = makeCleanupEvent(kept, CleanupSourceKind::applePhotos, *photosDisposition, at))
            newEvents.push_back(std::move(*event));
    }
    if (folderDisposition) {
        if (auto event = makeCleanupEvent(kept, CleanupSourceKind::localFolders, *folderDisposition, at))
            newEvents.push_back(std::move(*event));
    }
    if (newEvents.empty())
        return;

    change([newEvents, at](const CleanupStatsEnvelope& current) {
        CleanupStatsEnvelope next = current;
        next.events.insert(next.events.end(), newEvents.begin(), newEvents.end());
        next.events = compactEvents(next.events, at, StatsCalendar::current());
        next.updatedAt = at;
        if (next.shareOptIn) {
            for (const CleanupEvent& event : newEvents) {
                if (isRemoval(event.disposition))
                    next.pendingShareEventIds.push_back(event.eventId);
            }
            sortUnique(next.pendingShareEventIds);
        }
        return next;
    });

    CleanupImpact impact;
    const auto firstRemoval = std::find_if(newEvents.begin(), newEvents.end(),
                                           [](const CleanupEvent& event) { return isRemoval(event.disposition); });
    if (firstRemoval != newEvents.end()) {
        impact.disposition = firstRemoval->disposition;
        for (const CleanupEvent& event : newEvents) {
            if (!isRemoval(event.disposition))
                continue;
            impact.count += event.count;
            impact.bytes += event.bytes;
            impact.unknownByteCount += event.unknownByteCount;
        }
    } else {
        impact.disposition = newEvents.front().disposition;
        for (const CleanupEvent& event : newEvents)
            impact.count += event.count;
    }
    m_lastImpact = impact;
    Q_EMIT lastImpactChanged();
}

void CleanupStatsStore::setShareOptIn(bool shareOptIn, kit::Date at)
{
    if (shareOptIn == m_envelope.shareOptIn)
        return;
    change([shareOptIn, at](const CleanupStatsEnvelope& current) {
        CleanupStatsEnvelope next = current;
        if (next.shareOptIn == shareOptIn)
            return next;
        next.shareOptIn = shareOptIn;
        next.shareOptInUpdatedAt = at;
        next.updatedAt = at;
        if (!shareOptIn) {
            next.pendingShareEventIds.clear();
        } else {
            for (const CleanupEvent& event : next.events) {
                if (isRemoval(event.disposition))
                    next.pendingShareEventIds.push_back(event.eventId);
            }
            sortUnique(next.pendingShareEventIds);
        }
        return next;
    });
}

void CleanupStatsStore::markShared(const std::vector<std::string>& eventIds, kit::Date at)
{
    if (eventIds.empty())
        return;
    const std::set<std::string> shared(eventIds.begin(), eventIds.end());
    change([shared, at](const CleanupStatsEnvelope& current) {
        CleanupStatsEnvelope next = current;
        std::erase_if(next.pendingShareEventIds, [&](const std::string& id) { return shared.contains(id); });
        next.updatedAt = at;
        return next;
    });
}

void CleanupStatsStore::resetStatistics(kit::Date at)
{
    ++m_generation;
    m_lastImpact.reset();
    Q_EMIT lastImpactChanged();
    m_communitySummary.reset();
    Q_EMIT communitySummaryChanged();
    // The stamped fresh envelope replaces both copies (no deletion): only a
    // stored stamp keeps an older copy elsewhere from coming back.
    change([at](const CleanupStatsEnvelope&) { return CleanupStatsEnvelope::afterReset(at); });
}

bool CleanupStatsStore::withoutSentIds(CleanupStatsEnvelope& envelope) const
{
    return std::erase_if(envelope.pendingShareEventIds,
                         [this](const std::string& id) { return m_sentEventIds.contains(id); })
        > 0;
}

QCoro::Task<> CleanupStatsStore::initialLoad()
{
    std::optional<CleanupStatsEnvelope> loaded = co_await m_backend->load();
    co_await platform::resumeOnMainThread();
    if (!loaded) {
        m_initialLoadRunning = false;
        m_changesDuringLoad.clear();
        co_return;
    }
    finishInitialLoad(std::move(*loaded));
}

void CleanupStatsStore::finishInitialLoad(CleanupStatsEnvelope loaded)
{
    m_initialLoadRunning = false;
    const bool changedMeanwhile = !m_changesDuringLoad.empty();
    for (const Change& change : m_changesDuringLoad)
        loaded = change(loaded);
    m_changesDuringLoad.clear();
    const bool strippedSent = withoutSentIds(loaded);
    publish(std::move(loaded));
    // The dual store has written back what it merged; only what this run
    // adds on top needs saving.
    if ((changedMeanwhile || strippedSent) && m_backend)
        run(m_backend->save(m_envelope));
    if (m_envelope.shareOptIn)
        run(refreshSharing());
}

QCoro::Task<> CleanupStatsStore::refreshSharing()
{
    if (!m_envelope.shareOptIn)
        co_return;
    // One pass at a time: a later pass sees what the earlier one marked.
    while (m_sharingPassRunning)
        co_await qCoro(this, &CleanupStatsStore::sharingPassEnded);
    if (!m_envelope.shareOptIn)
        co_return;
    m_sharingPassRunning = true;
    struct PassEnd {
        CleanupStatsStore* store;
        ~PassEnd()
        {
            store->m_sharingPassRunning = false;
            // Queued: the waiting pass must not resume inside this one's end.
            QMetaObject::invokeMethod(store, &CleanupStatsStore::sharingPassEnded, Qt::QueuedConnection);
        }
    } passEnd{this};

    const std::uint64_t generation = m_generation;
    CleanupStatsEnvelope offered = m_envelope;
    withoutSentIds(offered);
    const std::vector<std::string> accepted = co_await m_sharing.uploadPendingEvents(offered);
    m_sentEventIds.insert(accepted.begin(), accepted.end());
    if (generation != m_generation)
        co_return;
    if (!accepted.empty())
        markShared(accepted, now());
    if (!m_envelope.shareOptIn)
        co_return;
    std::optional<CleanupCommunitySummary> summary = co_await m_sharing.fetchCommunitySummary();
    if (summary && generation == m_generation && m_envelope.shareOptIn) {
        m_communitySummary = std::move(summary);
        Q_EMIT communitySummaryChanged();
    }
}

} // namespace pq::stats
