/*
 * Replaces files whole, reads them with a reason for each failure, and moves or links them to
 * unused names. A write creates its own temporary file, fills it, flushes it, closes it, renames
 * it over the target and finally syncs the folder; that order is what keeps the target whole. A
 * failed step removes the temporary file and throws with the errno of that step. Reading and
 * setting aside report through their return values instead.
 */
#include "platform/core/atomicfile.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <signal.h>

#include <atomic>

#include <QFile>
#include <QDir>
#include <QFileInfo>

namespace pq::platform {

namespace {

std::string describe(const char* step, const QString& path, int error)
{
    return std::string(step) + " " + QFile::encodeName(path).toStdString() + ": " + std::strerror(error);
}

// Best effort: makes the rename itself durable. A failure here leaves a
// complete file either way.
void syncFolder(const QString& filePath, FileOps& ops)
{
    // The absolute path gives a bare file name a folder to open as well.
    const QByteArray folder = QFile::encodeName(QFileInfo(filePath).absolutePath());
    const int fd = ops.open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    ops.fsync(fd);
    ops.close(fd);
}

} // namespace

FileWriteError::FileWriteError(const QString& path, int errorCode, const std::string& message)
    : std::runtime_error(message)
    , m_path(path)
    , m_errorCode(errorCode)
{
}

QString temporaryPathFor(const QString& path)
{
    return path + QStringLiteral(".tmp");
}

QString uniqueTemporaryPathFor(const QString& path)
{
    // The process id separates processes and the counter separates threads and successive writes:
    // process 4711 first gets ".tmp-4711-1", then ".tmp-4711-2".
    static std::atomic<unsigned long long> next{0};
    return path + QStringLiteral(".tmp-%1-%2").arg(::getpid()).arg(++next);
}

QStringList temporaryFilesOf(const QString& path)
{
    const QFileInfo target(path);
    const QString prefix = target.fileName() + QStringLiteral(".tmp");
    QStringList found;
    const QDir folder = target.dir();
    // System also lists FIFOs and dangling links, and Hidden lists names that begin with a dot.
    for (const QString& name : folder.entryList({prefix + u'*'}, QDir::Files | QDir::System | QDir::Hidden)) {
        // The pattern also matches names such as "a.tmpx", which belong to something else and must
        // not be reported, since the caller deletes what it gets.
        if (name == prefix || name.startsWith(prefix + u'-'))
            found << folder.filePath(name);
    }
    return found;
}

void removeLeftoverTemporaries(const QString& path)
{
    const QString legacy = temporaryPathFor(path);
    for (const QString& file : temporaryFilesOf(path)) {
        if (file != legacy) {
            // "<path>.tmp-<pid>-<n>": another process that still runs keeps
            // its file (this process orders its own writes).
            const QStringList parts = file.mid(legacy.size() + 1).split(u'-');
            bool ok = false;
            // For "a.tmp-4711-3" the part after "a.tmp-" is "4711-3", which gives 4711. A name
            // without a number there has no owner to ask about and is removed.
            const long pid = parts.isEmpty() ? 0 : parts.front().toLong(&ok);
            // Signal 0 delivers nothing and only tests whether the process exists. Only ESRCH
            // proves it gone; EPERM means it runs under another user, so its file stays.
            if (ok && pid > 0 && pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
                continue;
        }
        ::unlink(QFile::encodeName(file).constData());
    }
}

void writeFileAtomically(const QString& path, QByteArrayView data, FileOps& ops)
{
    const QString tmpPath = uniqueTemporaryPathFor(path);
    const QByteArray target = QFile::encodeName(path);
    const QByteArray tmp = QFile::encodeName(tmpPath);

    // A name of its own, made anew, never followed: a link planted under it
    // must not redirect the write.
    const int fd = ops.open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Kept at once, since building the message may change errno.
        const int error = errno;
        throw FileWriteError(path, error, describe("Could not create", tmpPath, error));
    }

    // Always throws, which the loop below relies on. The error comes in as an argument, so it is
    // read before close and unlink can overwrite errno.
    auto fail = [&](const char* step, int error) {
        ops.close(fd);
        ops.unlink(tmp.constData());
        throw FileWriteError(path, error, describe(step, tmpPath, error));
    };

    const char* bytes = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        // May take fewer bytes than asked: if 65536 of 100000 are written, the next round offers
        // the remaining 34464.
        const ssize_t n = ops.write(fd, bytes, static_cast<std::size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Could not write", errno);
        }
        // Without this a write that makes no progress would loop forever.
        if (n == 0)
            fail("Could not write", EIO);
        bytes += n;
        left -= n;
    }
    // Must precede the rename; otherwise a power loss could leave the new name on content that
    // never reached the disk.
    if (ops.fsync(fd) != 0)
        fail("Could not flush", errno);
    // Not routed through fail, which would close the descriptor a second time; another thread may
    // already have been given its number.
    if (ops.close(fd) != 0) {
        const int error = errno;
        ops.unlink(tmp.constData());
        throw FileWriteError(path, error, describe("Could not close", tmpPath, error));
    }
    if (ops.rename(tmp.constData(), target.constData()) != 0) {
        const int error = errno;
        ops.unlink(tmp.constData());
        throw FileWriteError(path, error, describe("Could not replace", path, error));
    }
    syncFolder(path, ops);
}

FileReadResult readFile(const QString& path)
{
    FileReadResult result;
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking so that a FIFO put in a file's place cannot hang the
    // reader; it has no effect on regular files.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // ENOTDIR means a parent in the path is not a folder, so the file cannot exist either.
        if (error == ENOENT || error == ENOTDIR) {
            result.status = FileReadResult::Status::missing;
        } else {
            result.status = FileReadResult::Status::unreadable;
            result.error = QString::fromLocal8Bit(std::strerror(error));
        }
        return result;
    }
    struct stat info {};
    QString notReadable;
    // Asks the open descriptor, not the path, so the checks concern the very file that is read
    // below.
    if (::fstat(fd, &info) != 0)
        notReadable = QString::fromLocal8Bit(std::strerror(errno));
    else if (S_ISDIR(info.st_mode))
        notReadable = QStringLiteral("is a folder");
    else if (!S_ISREG(info.st_mode))
        notReadable = QStringLiteral("is not a regular file");
    else if (info.st_size > kMaximumReadSize)
        notReadable = QStringLiteral("is too large");
    if (!notReadable.isEmpty()) {
        ::close(fd);
        result.status = FileReadResult::Status::unreadable;
        result.error = notReadable;
        return result;
    }
    QByteArray data;
    data.reserve(static_cast<qsizetype>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            result.status = FileReadResult::Status::unreadable;
            result.error = QString::fromLocal8Bit(std::strerror(error));
            return result;
        }
        if (n == 0)
            break;
        // The file may grow while it is read.
        if (data.size() + n > kMaximumReadSize) {
            ::close(fd);
            result.status = FileReadResult::Status::unreadable;
            result.error = QStringLiteral("is too large");
            return result;
        }
        data.append(buffer, n);
    }
    ::close(fd);
    // The data is handed over only here, so a failed read never returns part of a file. An empty
    // file is ok with empty data.
    result.status = FileReadResult::Status::ok;
    result.data = std::move(data);
    return result;
}

QString moveAsideUnique(const QString& path, const QString& base)
{
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n < 10000; ++n) {
        const QString aside = n == 1 ? base : base + u'-' + QString::number(n);
        const QByteArray to = QFile::encodeName(aside);
        // The kernel checks and renames in one step, so a name taken in the meantime gives EEXIST
        // and the next number is tried.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return {};
        // A file system without the flag: look first, then rename.
        struct stat info {};
        // lstat does not follow links, so a dangling link also counts as a taken name.
        if (::lstat(to.constData(), &info) == 0)
            continue;
        if (::rename(from.constData(), to.constData()) == 0)
            return aside;
        return {};
    }
    // All 9999 names were taken; the fallback path may have left a different errno.
    errno = EEXIST;
    return {};
}

QString linkAsideUnique(const QString& path, const QString& base, FileOps& ops)
{
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n < 10000; ++n) {
        const QString aside = n == 1 ? base : base + u'-' + QString::number(n);
        // link never replaces an existing name, so no separate check is needed. The file keeps its
        // first name too.
        if (ops.link(from.constData(), QFile::encodeName(aside).constData()) == 0)
            return aside;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

QString setAsideDamagedFile(const QString& path)
{
    return moveAsideUnique(path, path + QStringLiteral(".damaged"));
}

} // namespace pq::platform
