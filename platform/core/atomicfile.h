// Whole-file writes that never leave a half-written file behind, and a
// reader that tells a missing file from a damaged one.
//
// A write goes to "<name>.tmp" beside the target, is flushed to the disk, and
// is then renamed over the target. The old file is never removed first: if
// the process dies at any step, the target is either the old file or the new
// one, whole. Safe to call from any thread; two writers of one file must be
// serialised by their owner.
#pragma once

#include <stdexcept>
#include <string>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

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

// "<path>.tmp".
QString temporaryPathFor(const QString& path);

// Throws FileWriteError; the target is then unchanged. The folder must exist.
void writeFileAtomically(const QString& path, QByteArrayView data, FileOps& ops = FileOps::system());

struct FileReadResult {
    enum class Status {
        ok,
        // Nothing at the path: a first run, not a fault.
        missing,
        // Something is there but cannot be read: a folder, no permission, an
        // I/O error; or, for the decoding readers, content that does not parse.
        damaged,
    };

    Status status = Status::missing;
    QByteArray data;
    // Why the file is damaged.
    QString error;

    bool isOk() const { return status == Status::ok; }
    bool isMissing() const { return status == Status::missing; }
    bool isDamaged() const { return status == Status::damaged; }
};

// Files larger than this are damaged: no store file comes near it, and a
// broken or sparse file must not take all the memory.
inline constexpr qint64 kMaximumReadSize = 256LL * 1024 * 1024;

FileReadResult readFile(const QString& path);

// Moves a damaged file to "<path>.damaged" (replacing an older one there), so
// that the next write does not destroy what could not be read. Returns the
// new path, or an empty string when the move failed.
QString setAsideDamagedFile(const QString& path);

} // namespace pq::platform
