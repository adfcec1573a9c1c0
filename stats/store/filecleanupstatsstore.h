// One copy of "cleanup-stats.json": this machine's, or the one in the cloud
// container. Reading never fails: a missing, unreadable, undecodable or
// foreign-version file is no copy. Every write stamps the copy with the
// time of writing and compacts its events. The cloud copy is written and
// removed under the container's lock (UbiquitousContainer).
//
// Before its first write over a local file that exists but could not be
// used, the store moves that file aside ("<name>.damaged"), so that nothing
// the user had is destroyed unseen; when the move fails, it does not write.
//
// Threads: not thread-safe; the dual store runs every call on its own
// serial executor.
#pragma once

#include <optional>
#include <stdexcept>

#include <QString>

#include "kit/date.h"
#include "platform/core/fileops.h"
#include "stats/cleanupstatsenvelope.h"
#include "stats/statscalendar.h"

namespace pq::stats {

class CleanupStatsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FileCleanupStatsStore {
public:
    static constexpr const char* fileName = "cleanup-stats.json";
    // Files larger than this are not statistics (the cloud folder is written
    // by other machines).
    static constexpr qint64 maximumFileBytes = 64LL * 1024 * 1024;

    // Creates the folder with its parents; throws CleanupStatsFileError when
    // that fails. Never touches the file.
    FileCleanupStatsStore(const QString& directory, bool ubiquityAware,
                          platform::FileOps& ops = platform::FileOps::system());

    const QString& filePath() const { return m_filePath; }
    bool ubiquityAware() const { return m_ubiquityAware; }

    std::optional<CleanupStatsEnvelope> readEnvelope() const;
    // Throws CleanupStatsFileError or platform::FileWriteError.
    void save(const CleanupStatsEnvelope& envelope, kit::Date now, const StatsCalendar& calendar);
    // A missing file is no error. Throws CleanupStatsFileError.
    void remove();

private:
    void setAsideUnusableFileOnce();

    QString m_filePath;
    bool m_ubiquityAware;
    platform::FileOps& m_ops;
    // The file at the path has been found usable, moved aside, or written.
    bool m_checked = false;
};

} // namespace pq::stats
