#include "stats/store/dualcleanupstatsstore.h"

#include <exception>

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

void saveIgnoringErrors(FileCleanupStatsStore& store, const CleanupStatsEnvelope& envelope, kit::Date now,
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
                                                                   platform::Clock& clock)
{
    auto local = std::make_unique<FileCleanupStatsStore>(localDirectory, false);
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

std::optional<CleanupStatsEnvelope> DualCleanupStatsStore::loadNow()
{
    const std::optional<CleanupStatsEnvelope> local = m_local->readEnvelope();
    const std::optional<CleanupStatsEnvelope> cloud = m_cloud ? m_cloud->readEnvelope() : std::nullopt;
    if (!local && !cloud)
        return std::nullopt;
    if (!cloud)
        return local;
    const StatsCalendar calendar = StatsCalendar::current();
    if (!local) {
        saveIgnoringErrors(*m_local, *cloud, wallDate(m_clock), calendar);
        return cloud;
    }
    const CleanupStatsEnvelope merged = mergeStatsEnvelopes(*local, *cloud);
    saveIgnoringErrors(*m_local, merged, wallDate(m_clock), calendar);
    saveIgnoringErrors(*m_cloud, merged, wallDate(m_clock), calendar);
    return merged;
}

void DualCleanupStatsStore::saveNow(const CleanupStatsEnvelope& envelope)
{
    const StatsCalendar calendar = StatsCalendar::current();
    saveIgnoringErrors(*m_local, envelope, wallDate(m_clock), calendar);
    if (m_cloud)
        saveIgnoringErrors(*m_cloud, envelope, wallDate(m_clock), calendar);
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
