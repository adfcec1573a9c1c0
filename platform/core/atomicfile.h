// Whole-file writes that never leave a half-written file behind, and a
// reader that tells a missing file from a damaged one.
//
// A write goes to a temporary file of its own beside the target
// ("<name>.tmp-<process id>-<n>"), is flushed to the disk, and is then
// renamed over the target. The old file is never removed first: if the
// process dies at any step, the target is either the old file or the new
// one, whole. Two writers never share a temporary file, so neither removes
// or renames the other's. Safe to call from any thread; the last rename
// wins, so writers that must not lose each other's content serialise
// themselves (StoreFolderLock).
#pragma once

#include <stdexcept>
#include <string>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include "platform/core/fileops.h"

namespace pq::platform {

class FileWriteError : public std::runtime_error {
public:
    FileWriteError(const QString& path, int errorCode, const std::string& message);

    const QString& path() const { return m_path; }
    // The errno of the failed step, 0 when there is none.
    int errorCode() const { return m_errorCode; }

private:
    QString m_path;
    int m_errorCode;
};

// "<path>.tmp": the temporary file earlier versions wrote.
QString temporaryPathFor(const QString& path);
// A new temporary file name for a write of `path`, never given twice in a
// process: "<path>.tmp-<process id>-<n>".
QString uniqueTemporaryPathFor(const QString& path);
// The temporary files of `path` that are there: "<path>.tmp" and
// "<path>.tmp-<process id>-<n>".
QStringList temporaryFilesOf(const QString& path);
// Removes what writes of `path` cut short left: "<path>.tmp", and the
// temporary files of this process and of processes that are gone. The file
// of a writer in another running process stays.
void removeLeftoverTemporaries(const QString& path);

// Throws FileWriteError; the target is then unchanged. The folder must exist.
void writeFileAtomically(const QString& path, QByteArrayView data, FileOps& ops = FileOps::system());

struct FileReadResult {
    enum class Status {
        ok,
        // Nothing at the path: a first run, not a fault.
        missing,
        // Something is there that could not be read: no permission, an I/O
        // error, a folder or another non-file in its place, a file too large
        // to load. Not damage: what it holds is unknown, so it must neither
        // be written over nor moved aside.
        unreadable,
        // Read, but the content is not what it should be (the decoding
        // readers).
        damaged,
    };

    Status status = Status::missing;
    QByteArray data;
    // Why the file is unreadable or damaged.
    QString error;

    bool isOk() const { return status == Status::ok; }
    bool isMissing() const { return status == Status::missing; }
    bool isUnreadable() const { return status == Status::unreadable; }
    bool isDamaged() const { return status == Status::damaged; }
};

// Files larger than this are not read: no store file comes near it, and a
// broken or sparse file must not take all the memory.
inline constexpr qint64 kMaximumReadSize = 256LL * 1024 * 1024;

FileReadResult readFile(const QString& path);

// Moves a damaged file to "<path>.damaged", or "<path>.damaged-2", -3… when
// that is taken (an earlier one is never replaced), so that the next write
// does not destroy what could not be used. Returns the new path, or an empty
// string when the move failed.
QString setAsideDamagedFile(const QString& path);

// Moves the file to `base`, or to `base`-2, -3… when that is taken, never
// over anything. Returns the new path; an empty string and errno set when
// the move failed.
QString moveAsideUnique(const QString& path, const QString& base);

// Gives the file a second name, `base` or `base`-2, -3… when that is taken,
// never over anything. Returns the new path; an empty string and errno set
// when the link failed (EPERM, EOPNOTSUPP: a file system without hard links).
QString linkAsideUnique(const QString& path, const QString& base, FileOps& ops = FileOps::system());

} // namespace pq::platform
