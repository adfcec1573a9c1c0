#include "stats/store/dualcleanupstatsstore.h"

#include <exception>
#include <utility>

#include <QLoggingCategory>
#include <qcoro/qcorofuture.h>

#include "storage/cloud/storageroots.h"
#include "storage/cloud/ubiquitouscontainer.h"
#include "stats/cleanupstatscodec.h"

namespace pq::stats {

namespace {

Q_LOGGING_CATEGORY(statsStoreLog, "pq.stats.store")

kit::Date wallDate(const platform::Clock& clock)
{
    return kit::Date{clock.wallSecondsSince1970()};
}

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

DualCleanupStatsStore::DualCleanupStatsStore(std::unique_ptr<FileCleanupStatsStore> local,
                                             std::unique_ptr<FileCleanupStatsStore> cloud, platform::Clock& clock)
    : m_local(std::move(local))
    , m_cloud(std::move(cloud))
    , m_clock(clock)
{
}

DualCleanupStatsStore::~DualCleanupStatsStore()
{
    m_executor.waitForDone();
}

std::unique_ptr<DualCleanupStatsStore> DualCleanupStatsStore::make(const QString& localDirectory,
                                                                   const std::optional<QString>& cloudDirectory,
                                                                   platform::Clock& clock, platform::FileOps& ops)
{
    auto local = std::make_unique<FileCleanupStatsStore>(localDirectory, false, ops);
    std::unique_ptr<FileCleanupStatsStore> cloud;
    if (cloudDirectory)
        cloud = std::make_unique<FileCleanupStatsStore>(*cloudDirectory, true);
    return std::make_unique<DualCleanupStatsStore>(std::move(local), std::move(cloud), clock);
}

std::unique_ptr<DualCleanupStatsStore> DualCleanupStatsStore::makeDefault()
{
    // Both files lie directly in the two folders, not in a per-source one.
    return make(storage::applicationSupportRoot(), storage::UbiquitousContainer::directoryURL());
}

QCoro::Task<std::optional<CleanupStatsEnvelope>> DualCleanupStatsStore::load()
{
    // Submitted before the first suspension, so calls queue in call order.
    auto loading = m_executor.submit([this] { return loadNow(); });
    co_return co_await loading;
}

QCoro::Task<> DualCleanupStatsStore::save(CleanupStatsEnvelope envelope)
{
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
    return std::exchange(m_setAside, {});
}

void DualCleanupStatsStore::collectSetAside()
{
    if (std::optional<FileCleanupStatsStore::SetAside> aside = m_local->takeSetAside()) {
        std::lock_guard lock(m_setAsideMutex);
        m_setAside.push_back({m_local->filePath(), aside->asidePath, aside->reason});
    }
}

std::optional<CleanupStatsEnvelope> DualCleanupStatsStore::usableCloudCopy()
{
    if (!m_cloud)
        return std::nullopt;
    FileCleanupStatsStore::Copy copy = m_cloud->readCopy();
    if (copy.status == FileCleanupStatsStore::Copy::Status::unreadable
        || copy.status == FileCleanupStatsStore::Copy::Status::unusable) {
        if (copy.error != m_cloudSkipped)
            qCWarning(statsStoreLog, "Cloud copy skipped: %s: %s", qPrintable(m_cloud->filePath()), qPrintable(copy.error));
        m_cloudSkipped = copy.error;
    }
    return std::move(copy.envelope);
}

std::optional<CleanupStatsEnvelope> DualCleanupStatsStore::loadNow()
{
    if (!std::exchange(m_loadedOnce, true))
        m_local->removeLeftoverTemporary();
    FileCleanupStatsStore::Copy localCopy = m_local->readCopy();
    // What it holds is unknown: nothing may be written over it, not even the
    // cloud copy.
    if (localCopy.status == FileCleanupStatsStore::Copy::Status::unreadable)
        throw CleanupStatsUnreadableError(m_local->filePath(), localCopy.error);
    const std::optional<CleanupStatsEnvelope> local = std::move(localCopy.envelope);
    const std::optional<CleanupStatsEnvelope> cloud = usableCloudCopy();
    if (!local && !cloud)
        return std::nullopt;
    if (!cloud)
        return local;
    const StatsCalendar calendar = StatsCalendar::current();
    if (!local) {
        saveLoggingErrors(*m_local, *cloud, wallDate(m_clock), calendar);
        collectSetAside();
        return cloud;
    }
    const CleanupStatsEnvelope merged = mergeStatsEnvelopes(*local, *cloud);
    saveLoggingErrors(*m_local, merged, wallDate(m_clock), calendar);
    saveLoggingErrors(*m_cloud, merged, wallDate(m_clock), calendar);
    return merged;
}

void DualCleanupStatsStore::saveNow(const CleanupStatsEnvelope& envelope)
{
    const StatsCalendar calendar = StatsCalendar::current();
    std::exception_ptr localError;
    try {
        m_local->save(envelope, wallDate(m_clock), calendar);
    } catch (const CleanupStatsUnreadableError&) {
        // This machine's statistics are unknown: the cloud copy is not
        // written with what may lack them either.
        throw;
    } catch (const std::exception& error) {
        qCWarning(statsStoreLog, "Statistics not written to %s: %s", qPrintable(m_local->filePath()), error.what());
        localError = std::current_exception();
    }
    collectSetAside();
    if (m_cloud)
        saveLoggingErrors(*m_cloud, envelope, wallDate(m_clock), calendar);
    if (localError)
        std::rethrow_exception(localError);
}

void DualCleanupStatsStore::deleteAllNow()
{
    for (FileCleanupStatsStore* store : {m_local.get(), m_cloud.get()}) {
        if (!store)
            continue;
        try {
            store->remove();
        } catch (const std::exception& error) {
            qCWarning(statsStoreLog, "Statistics file not removed: %s", error.what());
        }
    }
}

} // namespace pq::stats
