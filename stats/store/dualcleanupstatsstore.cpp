/*
 * Runs loads, saves and deletions of a local statistics file and an optional cloud copy as jobs on
 * one serial executor. The jobs therefore share most members without a lock; only the set-aside
 * list, which the main thread empties, has a mutex, and the closing flag is atomic. loadNow()
 * reads both copies, merges them and writes the result back, while saveNow() first joins in what
 * another process has written. That check rests on noteLocalVersion(), which remembers the local
 * file's signature and contents after it is read or written. A failed local save reaches the
 * caller, a failed cloud write is only logged.
 */
#include "stats/store/dualcleanupstatsstore.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include <QFileInfo>
#include <QLoggingCategory>
#include <qcoro/qcorofuture.h>

#include "storage/cloud/filesignature.h"
#include "storage/stores/storefolderlock.h"
#include "storage/cloud/ubiquitouscontainer.h"
#include "stats/cleanupstatscodec.h"

namespace pq::stats {

namespace {

Q_LOGGING_CATEGORY(statsStoreLog, "pq.stats.store")

kit::Date wallDate(const platform::Clock& clock)
{
    return kit::Date{clock.wallSecondsSince1970()};
}

// For writes whose failure must not fail the caller: the load already has its result in hand, and
// a cloud copy is secondary to the local one.
void saveLoggingErrors(FileCleanupStatsStore& store, const CleanupStatsEnvelope& envelope, kit::Date now,
                       const StatsCalendar& calendar)
{
    try {
        store.save(envelope, now, calendar);
    } catch (const std::exception& error) {
        qCWarning(statsStoreLog, "Statistics not written to %s: %s", qPrintable(store.filePath()), error.what());
    }
}

} // namespace

// `local` must not be null, as it is used without a check; a null `cloud` means there is no cloud
// copy.
DualCleanupStatsStore::DualCleanupStatsStore(std::unique_ptr<FileCleanupStatsStore> local,
                                             std::unique_ptr<FileCleanupStatsStore> cloud, platform::Clock& clock)
    : m_local(std::move(local))
    , m_cloud(std::move(cloud))
    , m_clock(clock)
{
}

DualCleanupStatsStore::~DualCleanupStatsStore()
{
    // A save that still waits for another process's hold on the store gives
    // up rather than keep the program from ending: the journal of commit
    // statistics keeps what it would have written.
    m_closing = true;
    // Queued jobs hold `this` and use members that are destroyed before the executor, so they have
    // to end here. The flag is set first, or a job waiting for the folder lock could hold up this
    // call.
    m_executor.waitForDone();
}

std::unique_ptr<DualCleanupStatsStore> DualCleanupStatsStore::make(const QString& localDirectory,
                                                                   const storage::SyncedFolder& synced,
                                                                   platform::Clock& clock, platform::FileOps& ops)
{
    auto local = std::make_unique<FileCleanupStatsStore>(localDirectory, std::nullopt, ops);
    std::unique_ptr<FileCleanupStatsStore> cloud;
    // Decided once: a cloud folder that becomes available later is not picked up by this object.
    if (const std::optional<QString> cloudDirectory = synced.applicationFolder())
        cloud = std::make_unique<FileCleanupStatsStore>(*cloudDirectory, synced);
    return std::make_unique<DualCleanupStatsStore>(std::move(local), std::move(cloud), clock);
}

QCoro::Task<std::optional<CleanupStatsEnvelope>> DualCleanupStatsStore::load()
{
    // Submitted before the first suspension, so calls queue in call order.
    auto loading = m_executor.submit([this] { return loadNow(); });
    co_return co_await loading;
}

QCoro::Task<> DualCleanupStatsStore::save(CleanupStatsEnvelope envelope)
{
    // The job owns its envelope, so it does not depend on the coroutine's parameter.
    auto saving = m_executor.submit([this, envelope = std::move(envelope)] { saveNow(envelope); });
    co_await saving;
}

QCoro::Task<> DualCleanupStatsStore::deleteAll()
{
    auto deleting = m_executor.submit([this] { deleteAllNow(); });
    co_await deleting;
}

std::vector<CleanupStatsSetAside> DualCleanupStatsStore::takeSetAside()
{
    std::lock_guard lock(m_setAsideMutex);
    // Leaves an empty list behind, so each file moved aside is reported once.
    return std::exchange(m_setAside, {});
}

// Called after the saves, because it is a save that moves a damaged file aside. The last field of
// an entry tells whether the file was the cloud copy.
void DualCleanupStatsStore::collectSetAside()
{
    for (FileCleanupStatsStore* store : {m_local.get(), m_cloud.get()}) {
        if (!store)
            continue;
        if (std::optional<FileCleanupStatsStore::SetAside> aside = store->takeSetAside()) {
            std::lock_guard lock(m_setAsideMutex);
            m_setAside.push_back({store->filePath(), aside->asidePath, aside->reason, store == m_cloud.get()});
        }
    }
}

std::optional<CleanupStatsEnvelope> DualCleanupStatsStore::usableCloudCopy(const std::optional<CleanupStatsEnvelope>& local)
{
    if (!m_cloud)
        return std::nullopt;
    FileCleanupStatsStore::Copy copy = m_cloud->readCopy();
    if (copy.status == FileCleanupStatsStore::Copy::Status::unreadable
        || copy.status == FileCleanupStatsStore::Copy::Status::unusable) {
        // Loads can repeat, so a reason equal to the last one logged is not logged again.
        if (copy.error != m_cloudSkipped)
            qCWarning(statsStoreLog, "Cloud copy skipped: %s: %s", qPrintable(m_cloud->filePath()), qPrintable(copy.error));
        m_cloudSkipped = copy.error;
    }
    // A damaged copy counts with what stood whole in it (other machines'
    // events too): the write that follows keeps the file aside and holds
    // them.
    if (copy.salvage) {
        qCWarning(statsStoreLog, "Cloud copy damaged: %zu events read from %s", copy.salvage->events.size(),
                  qPrintable(m_cloud->filePath()));
        // The local envelope, or a fresh one when there is none, supplies what the damaged copy
        // did not keep.
        return salvagedEnvelope(*copy.salvage, local.value_or(CleanupStatsEnvelope::fresh(wallDate(m_clock))));
    }
    // Empty for a missing copy and for an unusable one with nothing salvaged.
    return std::move(copy.envelope);
}

std::optional<CleanupStatsEnvelope> DualCleanupStatsStore::loadNow()
{
    if (!std::exchange(m_loadedOnce, true))
        m_local->removeLeftoverTemporary();
    // Held until the function returns, so reading, merging and writing back form one step for
    // other processes that take this lock. The wait ends early when the store is closing, and then
    // nothing is read.
    const storage::StoreFolderLock::Holder hold =
        storage::StoreFolderLock::acquire(QFileInfo(m_local->filePath()).path(), {}, {std::nullopt, &m_closing});
    if (!hold.isHeld())
        return std::nullopt;
    FileCleanupStatsStore::Copy localCopy = m_local->readCopy();
    // An unreadable file is not noted, as its contents are unknown. A missing or unusable one is
    // noted without a base.
    if (localCopy.status != FileCleanupStatsStore::Copy::Status::unreadable)
        noteLocalVersion(localCopy.envelope ? &*localCopy.envelope : nullptr);
    // What it holds is unknown: nothing may be written over it, not even the
    // cloud copy.
    if (localCopy.status == FileCleanupStatsStore::Copy::Status::unreadable)
        throw CleanupStatsUnreadableError(m_local->filePath(), localCopy.error);
    const std::optional<CleanupStatsEnvelope> local = std::move(localCopy.envelope);
    const std::optional<CleanupStatsEnvelope> cloud = usableCloudCopy(local);
    if (!local && !cloud)
        return std::nullopt;
    // Nothing is written in this case; the cloud copy is next written by a save.
    if (!cloud)
        return local;
    // Taken once, so that both writes compact their events by the same calendar.
    const StatsCalendar calendar = StatsCalendar::current();
    if (!local) {
        saveLoggingErrors(*m_local, *cloud, wallDate(m_clock), calendar);
        // Noted after the write, so the next save does not take this store's own file for another
        // process's work.
        noteLocalVersion(&*cloud);
        collectSetAside();
        return cloud;
    }
    const CleanupStatsEnvelope merged = mergeStatsEnvelopes(*local, *cloud);
    saveLoggingErrors(*m_local, merged, wallDate(m_clock), calendar);
    noteLocalVersion(&merged);
    saveLoggingErrors(*m_cloud, merged, wallDate(m_clock), calendar);
    collectSetAside();
    return merged;
}

// Must run under the folder lock, so that the signature belongs to the contents just read or
// written. A null `base` leaves the earlier m_base in place.
void DualCleanupStatsStore::noteLocalVersion(const CleanupStatsEnvelope* base)
{
    m_localVersion = storage::FileSignature::ofPath(m_local->filePath());
    // Tells a version that was noted from the initial state, in which no comparison is possible.
    m_knowsLocalVersion = true;
    if (base)
        m_base = *base;
}

CleanupStatsEnvelope DualCleanupStatsStore::withWhatIsThere(const CleanupStatsEnvelope& envelope)
{
    // With no noted version, or with the file unchanged since, there is nothing to join and the
    // costlier read is skipped.
    if (!m_knowsLocalVersion || storage::FileSignature::ofPath(m_local->filePath()) == m_localVersion)
        return envelope;
    const FileCleanupStatsStore::Copy there = m_local->readCopy();
    if (!there.envelope)
        return envelope;
    // Another process's commits since this one last read or wrote the file:
    // their events join (by id, so none is counted twice).
    CleanupStatsEnvelope merged = mergeStatsEnvelopes(envelope, *there.envelope);
    // Ids this process marked as shared stay shared; the other's new ones
    // stay pending.
    std::vector<std::string> pending = envelope.pendingShareEventIds;
    // m_base shows which ids this process already knew. With a base of {a, b}, `envelope` at {b}
    // because a was shared, and {a, b, c} in the file, a and b are passed over and only c is
    // added, giving {b, c}. Without a base, every id in the file is added.
    for (const std::string& id : there.envelope->pendingShareEventIds) {
        if (!m_base || std::find(m_base->pendingShareEventIds.begin(), m_base->pendingShareEventIds.end(), id)
                           == m_base->pendingShareEventIds.end())
            pending.push_back(id);
    }
    // std::unique drops only neighbouring duplicates, hence the sort.
    std::sort(pending.begin(), pending.end());
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    // Without the opt-in, the pending list stays as the merge made it.
    if (merged.shareOptIn)
        merged.pendingShareEventIds = std::move(pending);
    qCInfo(statsStoreLog, "Statistics another process wrote to %s were merged", qPrintable(m_local->filePath()));
    return merged;
}

void DualCleanupStatsStore::saveNow(const CleanupStatsEnvelope& given)
{
    // One writer at a time per store folder.
    const storage::StoreFolderLock::Holder hold =
        storage::StoreFolderLock::acquire(
            QFileInfo(m_local->filePath()).path(),
            [this] {
                const QString folder = QFileInfo(m_local->filePath()).path();
                qCInfo(statsStoreLog, "Waiting for %s to finish with %s",
                       qPrintable(storage::StoreFolderLock::holderText(folder)), qPrintable(folder));
            },
            {std::nullopt, &m_closing});
    // Throws rather than returns, so the awaiting caller knows that nothing was saved.
    if (!hold.isHeld())
        throw std::runtime_error(hold.failure().value_or(QStringLiteral("the store was not free")).toStdString());
    // Done only once the lock is held: a change made while this job was waiting is then seen too.
    const CleanupStatsEnvelope envelope = withWhatIsThere(given);
    const StatsCalendar calendar = StatsCalendar::current();
    std::exception_ptr localError;
    try {
        m_local->save(envelope, wallDate(m_clock), calendar);
        // Records the merged envelope, not `given`, since that is what the file now holds.
        noteLocalVersion(&envelope);
    } catch (const CleanupStatsUnreadableError&) {
        // This machine's statistics are unknown: the cloud copy is not
        // written with what may lack them either.
        throw;
    } catch (const std::exception& error) {
        qCWarning(statsStoreLog, "Statistics not written to %s: %s", qPrintable(m_local->filePath()), error.what());
        // Kept for later instead of thrown here, so the cloud copy still gets the new statistics.
        localError = std::current_exception();
    }
    if (m_cloud)
        saveLoggingErrors(*m_cloud, envelope, wallDate(m_clock), calendar);
    // Comes before the rethrow: the damaged file may already have been moved aside when the write
    // failed, and that still has to be reported.
    collectSetAside();
    if (localError)
        std::rethrow_exception(localError);
}

void DualCleanupStatsStore::deleteAllNow()
{
    for (FileCleanupStatsStore* store : {m_local.get(), m_cloud.get()}) {
        if (!store)
            continue;
        // Caught for each store separately, so a local file that cannot be removed does not keep
        // the cloud copy from being deleted. The caller of deleteAll() sees no error from either.
        try {
            store->remove();
        } catch (const std::exception& error) {
            qCWarning(statsStoreLog, "Statistics file not removed: %s", error.what());
        }
    }
}

} // namespace pq::stats
