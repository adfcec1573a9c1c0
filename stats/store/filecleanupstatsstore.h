// One copy of "cleanup-stats.json": this machine's, or the one in the cloud
// container. Reading never fails: a missing, unreadable, undecodable or
// foreign-version file is no copy. Every write stamps the copy with the
// time of writing and compacts its events. The cloud copy is written and
// removed under the container's lock (UbiquitousContainer).
//
// Before its first write over a file that exists but does not decode (this
// machine's or the cloud copy), the store moves that file aside
// ("<name>.damaged", or "-2", "-3"… when that is taken), so that nothing the
// user had is destroyed unseen; when the move fails, it does not write. What
// stood whole in a damaged file is read (salvageCleanupStats) for the caller
// to merge into what it writes. A local file that is there but cannot be
// read (no permission, a folder in its place) is not damage: it is never
// moved, and the store refuses to write over it (CleanupStatsUnreadableError)
// for as long as it cannot be read.
//
// Threads: not thread-safe; the dual store runs every call on its own
// serial executor.
#pragma once

#include <optional>
#include <stdexcept>
#include <utility>

#include <QString>

#include "kit/date.h"
#include "platform/core/fileops.h"
#include "stats/cleanupstatsenvelope.h"
#include "stats/cleanupstatssalvage.h"
#include "stats/statscalendar.h"
#include "storage/cloud/syncedfolder.h"

namespace pq::stats {

class CleanupStatsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// This machine's file is there and cannot be read: what it holds is unknown.
class CleanupStatsUnreadableError : public CleanupStatsFileError {
public:
    CleanupStatsUnreadableError(const QString& path, const QString& detail);

    const QString& path() const { return m_path; }
    const QString& detail() const { return m_detail; }

private:
    QString m_path;
    QString m_detail;
};

class FileCleanupStatsStore {
public:
    static constexpr const char* fileName = "cleanup-stats.json";
    // Files larger than this are not statistics (the cloud folder is written
    // by other machines).
    static constexpr qint64 maximumFileBytes = 64LL * 1024 * 1024;

    // Creates the folder with its parents; throws CleanupStatsFileError when
    // that fails. Never touches the file.
    // With `synced`, the folder lies in that synced folder: the file is
    // written and removed there without following links.
    FileCleanupStatsStore(const QString& directory, std::optional<storage::SyncedFolder> synced,
                          platform::FileOps& ops = platform::FileOps::system());

    const QString& filePath() const { return m_filePath; }
    bool ubiquityAware() const { return m_ubiquityAware; }

    // One read of the file: what it is, and its envelope when usable.
    struct Copy {
        enum class Status { missing, unreadable, unusable, ok };
        Status status = Status::missing;
        std::optional<CleanupStatsEnvelope> envelope;
        // Why it is unreadable or unusable.
        QString error;
        // What stood whole in an unusable file that does not decode.
        std::optional<CleanupStatsSalvage> salvage;
    };

    Copy readCopy() const;
    std::optional<CleanupStatsEnvelope> readEnvelope() const { return readCopy().envelope; }
    // Throws CleanupStatsFileError or platform::FileWriteError.
    void save(const CleanupStatsEnvelope& envelope, kit::Date now, const StatsCalendar& calendar);
    // A missing file is no error. Throws CleanupStatsFileError.
    void remove();
    // Removes "<file>.tmp" that a write cut short left (a local copy only).
    void removeLeftoverTemporary();
    // Where the damaged file went and why it was unusable, once, after a
    // save moved it aside.
    struct SetAside {
        QString asidePath;
        QString reason;
    };
    std::optional<SetAside> takeSetAside() { return std::exchange(m_setAside, std::nullopt); }

private:
    void setAsideUnusableFileOnce();

    QString m_filePath;
    std::optional<storage::SyncedFolder> m_synced;
    bool m_ubiquityAware;
    platform::FileOps& m_ops;
    // The file at the path has been found usable, moved aside, or written.
    bool m_checked = false;
    std::optional<SetAside> m_setAside;
};

} // namespace pq::stats
