// The statistics file on this machine paired with its copy in the cloud
// container. Loading merges two usable copies (this machine's first) and
// writes the result to both, or copies a cloud copy found alone to this
// machine; saving writes both copies at once, this machine's first. Nothing
// here reports an error: a copy that cannot be read is no copy, and a failed
// write leaves the previous file in place.
//
// Threads: made and awaited on the main thread; the files are read and
// written on the store's own serial executor, in call order.
#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "platform/core/clock.h"
#include "platform/core/serialexecutor.h"
#include "stats/store/cleanupstatsbackend.h"
#include "stats/store/filecleanupstatsstore.h"

namespace pq::stats {

class DualCleanupStatsStore final : public CleanupStatsBackend {
public:
    DualCleanupStatsStore(std::unique_ptr<FileCleanupStatsStore> local, std::unique_ptr<FileCleanupStatsStore> cloud,
                          platform::Clock& clock = platform::Clock::system());
    ~DualCleanupStatsStore() override;

    // This machine's copy in the application-support folder; the cloud copy
    // in `cloudDirectory` when one is given. Throws when a store cannot be
    // made (and then makes neither).
    static std::unique_ptr<DualCleanupStatsStore> make(const QString& localDirectory,
                                                       const std::optional<QString>& cloudDirectory,
                                                       platform::Clock& clock = platform::Clock::system());
    // Over the application-support root and the cloud container when it is
    // available. Throws when there is no application-support folder.
    static std::unique_ptr<DualCleanupStatsStore> makeDefault();

    bool hasCloudCopy() const { return m_cloud != nullptr; }
    const FileCleanupStatsStore& local() const { return *m_local; }
    const FileCleanupStatsStore* cloud() const { return m_cloud.get(); }

    QCoro::Task<std::optional<CleanupStatsEnvelope>> load() override;
    QCoro::Task<> save(CleanupStatsEnvelope envelope) override;
    QCoro::Task<> deleteAll() override;

private:
    std::optional<CleanupStatsEnvelope> loadNow();
    void saveNow(const CleanupStatsEnvelope& envelope);
    void deleteAllNow();

    std::unique_ptr<FileCleanupStatsStore> m_local;
    std::unique_ptr<FileCleanupStatsStore> m_cloud;
    platform::Clock& m_clock;
    platform::SerialExecutor m_executor{QStringLiteral("cleanup-stats-files")};
};

} // namespace pq::stats
