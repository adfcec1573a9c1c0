// The statistics file on this machine paired with its copy in the cloud
// container. Loading merges two usable copies (this machine's first) and
// writes the result to both, or copies a cloud copy found alone to this
// machine; saving writes both copies at once, this machine's first. Loads
// and saves hold the store folder's lock (StoreFolderLock), and a save
// merges in what another process wrote into this machine's copy since this
// store last read or wrote it (events by id: none counted twice). A cloud
// copy that cannot be used is no copy (logged once for each reason), except
// that what stood whole in a damaged one counts as that copy: it is merged
// with this machine's and written in its place, the damaged file kept
// aside, as this machine's damaged file is (takeSetAside()); this
// machine's copy that is there but cannot be read fails the load and every
// save (CleanupStatsBackend), and nothing is written over it. A failed write
// leaves the previous file in place. The first load removes the temporary
// file a write cut short left beside this machine's copy.
//
// Threads: made and awaited on the main thread; the files are read and
// written on the store's own serial executor, in call order.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QString>

#include "platform/core/clock.h"
#include "platform/core/fileops.h"
#include "platform/core/serialexecutor.h"
#include "stats/store/cleanupstatsbackend.h"
#include "stats/store/filecleanupstatsstore.h"
#include "storage/cloud/filesignature.h"

namespace pq::stats {

class DualCleanupStatsStore final : public CleanupStatsBackend {
public:
    DualCleanupStatsStore(std::unique_ptr<FileCleanupStatsStore> local, std::unique_ptr<FileCleanupStatsStore> cloud,
                          platform::Clock& clock);
    ~DualCleanupStatsStore() override;

    // This machine's copy in `localDirectory` (the statistics folder of the
    // program's store folders), written through `ops`; the cloud copy in
    // the synced folder's application folder while it is available.
    // Throws when a store cannot be made (and then makes neither).
    static std::unique_ptr<DualCleanupStatsStore> make(const QString& localDirectory,
                                                       const storage::SyncedFolder& synced,
                                                       platform::Clock& clock,
                                                       platform::FileOps& ops = platform::FileOps::system());

    bool hasCloudCopy() const { return m_cloud != nullptr; }
    const FileCleanupStatsStore& local() const { return *m_local; }
    const FileCleanupStatsStore* cloud() const { return m_cloud.get(); }

    QCoro::Task<std::optional<CleanupStatsEnvelope>> load() override;
    QCoro::Task<> save(CleanupStatsEnvelope envelope) override;
    QCoro::Task<> deleteAll() override;
    std::vector<CleanupStatsSetAside> takeSetAside() override;

private:
    std::optional<CleanupStatsEnvelope> loadNow();
    void saveNow(const CleanupStatsEnvelope& envelope);
    void deleteAllNow();
    // Keeps what the local store moved aside for takeSetAside().
    void collectSetAside();
    // The cloud copy, or what could be read of a damaged one (in the
    // history of `local` where it kept none of its own).
    std::optional<CleanupStatsEnvelope> usableCloudCopy(const std::optional<CleanupStatsEnvelope>& local);
    // The local file's version now, as this store read or wrote it, with
    // what it held (none: unknown).
    void noteLocalVersion(const CleanupStatsEnvelope* base);
    // The envelope with what another process wrote since joined in.
    CleanupStatsEnvelope withWhatIsThere(const CleanupStatsEnvelope& envelope);

    std::unique_ptr<FileCleanupStatsStore> m_local;
    std::unique_ptr<FileCleanupStatsStore> m_cloud;
    platform::Clock& m_clock;
    platform::SerialExecutor m_executor{QStringLiteral("cleanup-stats-files")};
    // Written on the executor, taken on the main thread.
    std::mutex m_setAsideMutex;
    std::vector<CleanupStatsSetAside> m_setAside;
    // The reason the cloud copy was last passed over (executor only).
    QString m_cloudSkipped;
    bool m_loadedOnce = false;
    // Set once the store goes: a wait for the store lock gives up.
    std::atomic<bool> m_closing = false;
    // Executor only.
    std::optional<storage::FileSignature> m_localVersion;
    bool m_knowsLocalVersion = false;
    std::optional<CleanupStatsEnvelope> m_base;
};

} // namespace pq::stats
