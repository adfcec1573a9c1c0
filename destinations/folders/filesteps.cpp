/*
 * Builds the file operations a folder commit is put together from: making folders, copying or
 * writing new files, renaming, tagging copies and keeping a journal of them. Changes made while
 * copying, renaming and journalling go through the caller's FileOps, while lookups such as stat,
 * lstat and opendir call the system directly. New files are created exclusively, written, synced
 * and closed, and removed again when one of those steps fails. A copy can be traced to its
 * original by an extended attribute or by a journal line, both holding the text that originalTag
 * builds and parseOriginalTag takes apart. No state is kept between calls; errors travel as errno
 * values.
 */
#include "destinations/folders/filesteps.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <QRandomGenerator>

namespace pq::destinations::filesteps {

namespace {

constexpr std::string_view kTemporaryPrefix = ".pelloquintar-";
constexpr std::string_view kTemporarySuffix = ".part";
constexpr std::size_t kChunk = 1 << 16;

// Closes through the seam when it goes out of scope, unless released.
class SeamFd {
public:
    SeamFd(platform::FileOps& ops, int fd) : m_ops(ops), m_fd(fd) {}
    ~SeamFd()
    {
        // The result of this close is lost, so code that has written data calls close() itself to
        // learn of a late write error. A "return errno" in the owner has already read its value
        // when this runs.
        if (m_fd >= 0)
            m_ops.close(m_fd);
    }
    SeamFd(const SeamFd&) = delete;
    SeamFd& operator=(const SeamFd&) = delete;

    int get() const { return m_fd; }
    // Closes now and tells whether that worked.
    int close()
    {
        const int fd = m_fd;
        // Cleared before closing, so the destructor cannot close the same number again after it
        // may have been given to another file. Call close() once only: a second call would hand -1
        // to the seam.
        m_fd = -1;
        return m_ops.close(fd) == 0 ? 0 : errno;
    }

private:
    platform::FileOps& m_ops;
    int m_fd;
};

int writeAll(platform::FileOps& ops, int fd, const char* data, std::size_t size)
{
    // A write may take only part of the data. With 65536 bytes to go and 4096 taken, the next
    // round starts 4096 bytes further on with 61440 left.
    while (size > 0) {
        const ssize_t put = ops.write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // No progress and no errno: without this the loop could spin for ever.
        if (put == 0)
            return EIO;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return 0;
}

// Reads up to `size` bytes, fewer only at the end of the file.
ssize_t readFull(platform::FileOps& ops, int fd, char* data, std::size_t size)
{
    std::size_t got = 0;
    // A single read may stop short before the end of the file, so reading goes on until the buffer
    // is full or a read gives 0. On -1 errno is still that of the failed read, and callers take it
    // from there.
    while (got < size) {
        const ssize_t n = ops.read(fd, data + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool isFolder(const QByteArray& path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool isTemporaryName(std::string_view name)
{
    // The size must be strictly greater, so the bare prefix and suffix with nothing between them
    // (19 characters) do not count. newTemporaryPath puts at least one hex digit there, so its
    // names do match.
    return name.size() > kTemporaryPrefix.size() + kTemporarySuffix.size() && name.starts_with(kTemporaryPrefix)
        && name.ends_with(kTemporarySuffix);
}

QByteArray newTemporaryPath(const QByteArray& folder)
{
    // The name is not checked against the folder. copyToNewFile and writeNewFile open with O_EXCL,
    // so a clash gives them EEXIST instead of an overwritten file.
    const quint64 random = QRandomGenerator::global()->generate64();
    return folder + '/' + QByteArray(kTemporaryPrefix.data(), qsizetype(kTemporaryPrefix.size()))
         + QByteArray::number(random, 16) + QByteArray(kTemporarySuffix.data(), qsizetype(kTemporarySuffix.size()));
}

QString numberedName(const QString& fileName, qint64 n)
{
    if (n <= 1)
        return fileName;
    const auto dot = fileName.lastIndexOf(u'.');
    // Only a dot after the first character starts an extension: "a.tar.gz" with 2 becomes "a.tar
    // 2.gz", while ".hidden" becomes ".hidden 2".
    const bool hasExtension = dot > 0;
    const QString stem = hasExtension ? fileName.left(dot) : fileName;
    // Joined, not formatted: a "%1" in a name is plain text.
    return stem + u' ' + QString::number(n) + (hasExtension ? fileName.mid(dot) : QString());
}

QByteArray parentOf(const QByteArray& path)
{
    // "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".". makePath stops climbing at the
    // last two.
    const auto slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray fileNameOf(const QByteArray& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole path; a path ending in a
    // slash gives an empty name.
    return path.mid(path.lastIndexOf('/') + 1);
}

int makePath(platform::FileOps& ops, const QByteArray& path, mode_t mode)
{
    struct stat info {};
    if (::stat(path.constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    // Only a missing path is worth making; other failures, such as a denied lookup, go back to the
    // caller as they are.
    if (errno != ENOENT)
        return errno;
    const QByteArray parent = parentOf(path);
    // Recurses from the deepest folder up and makes them from the top down. For "/a/b/" the parent
    // is "/a/b", so that call makes the folder and the mkdir below gets EEXIST, which isFolder
    // turns into success.
    if (parent != path && parent != "/" && parent != ".") {
        if (const int error = makePath(ops, parent, mode))
            return error;
    }
    if (ops.mkdir(path.constData(), mode) == 0)
        return 0;
    const int error = errno;
    // Made meanwhile by someone else: as good.
    return error == EEXIST && isFolder(path) ? 0 : error;
}

int syncFolder(platform::FileOps& ops, const QByteArray& folder)
{
    SeamFd fd(ops, ops.open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (fd.get() < 0)
        return errno;
    // A file system that cannot sync a folder answers EINVAL: nothing more
    // can be done there.
    if (ops.fsync(fd.get()) != 0 && errno != EINVAL)
        return errno;
    return fd.close();
}

int removeTemporaryFiles(platform::FileOps& ops, const QByteArray& folder)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        // Goes by the name alone, so a matching file that is still being written is removed as
        // well. An entry that cannot be unlinked is left and not counted.
        if (!isTemporaryName(entry->d_name))
            continue;
        if (ops.unlink((folder + '/' + entry->d_name).constData()) == 0)
            ++removed;
    }
    return removed;
}

int renameWithoutReplacing(platform::FileOps& ops, const QByteArray& from, const QByteArray& to)
{
    if (ops.renameNoReplace(from.constData(), to.constData()) == 0)
        return 0;
    int error = errno;
    // These three are taken to mean that the no-replace rename is not supported here. Anything
    // else, EEXIST for a taken name included, is the final answer.
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
        return error;
    // link fails with EEXIST when the name is taken, which gives the same refusal. Until the
    // unlink succeeds the file has both names, so its content is reachable throughout.
    if (ops.link(from.constData(), to.constData()) == 0) {
        if (ops.unlink(from.constData()) == 0)
            return 0;
        error = errno;
        // Back to one name: the file stays where it was.
        ops.unlink(to.constData());
        return error;
    }
    error = errno;
    if (error != EPERM && error != EOPNOTSUPP && error != EMLINK && error != ENOSYS)
        return error;
    // Neither way can refuse a taken name here; look just before renaming.
    struct stat info {};
    // lstat looks at the link itself, so a dangling symbolic link also counts as a taken name;
    // stat would report it as missing.
    if (::lstat(to.constData(), &info) == 0)
        return EEXIST;
    return ops.rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

namespace {

constexpr const char* kCopyOfAttribute = "user.pelloquintar.copy-of";

} // namespace

QByteArray originalTag(const QByteArray& path, const struct stat& original)
{
    // An inode number is soon given to a new file: the times tell them apart.
    const auto nanoseconds = [](const struct timespec& t) {
        // Seconds and nanoseconds become one whole number: 5 s and 7 ns give 5000000007.
        return QByteArray::number(static_cast<qlonglong>(t.tv_sec) * 1000000000LL + t.tv_nsec);
    };
    // The path goes last because it may hold colons itself; parseOriginalTag relies on exactly
    // four colons before it.
    return QByteArray::number(static_cast<qulonglong>(original.st_dev)) + ':'
           + QByteArray::number(static_cast<qulonglong>(original.st_ino)) + ':' + nanoseconds(original.st_mtim) + ':'
           + nanoseconds(original.st_ctim) + ':' + path;
}

int tagAsCopyOf(const QByteArray& copy, const QByteArray& tag)
{
    return ::lsetxattr(copy.constData(), kCopyOfAttribute, tag.constData(), static_cast<std::size_t>(tag.size()), 0)
               == 0
               ? 0
               : errno;
}

QByteArray copyOfTag(const QByteArray& path)
{
    char value[4096];
    // A value longer than the buffer makes the call fail, so it reads as no tag, just like a
    // missing attribute.
    const ssize_t n = ::lgetxattr(path.constData(), kCopyOfAttribute, value, sizeof value);
    return n > 0 ? QByteArray(value, static_cast<qsizetype>(n)) : QByteArray();
}

int copyToNewFile(platform::FileOps& ops, const QByteArray& from, const QByteArray& to, const QByteArray& copyOf)
{
    SeamFd in(ops, ops.open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (in.get() < 0)
        return errno;
    struct stat info {};
    if (::fstat(in.get(), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return EINVAL;
    // If the name exists this fails with EEXIST and returns before fail() is defined, so a file
    // that was already there is never unlinked.
    SeamFd out(ops, ops.open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0777));
    if (out.get() < 0)
        return errno;
    auto fail = [&](int error) {
        out.close();
        ops.unlink(to.constData());
        return error;
    };
    auto buffer = std::make_unique<char[]>(kChunk);
    for (;;) {
        // A file of 70000 bytes comes as 65536, then 4464, then 0, which ends the loop.
        const ssize_t got = readFull(ops, in.get(), buffer.get(), kChunk);
        if (got < 0)
            return fail(errno);
        if (got == 0)
            break;
        if (const int error = writeAll(ops, out.get(), buffer.get(), static_cast<std::size_t>(got)))
            return fail(error);
    }
    // Set after the last write, since writing would move the modification time again. The sync
    // comes later still, so that it covers the times and the tag too.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (ops.futimens(out.get(), times) != 0)
        return fail(errno);
    // Where the file system cannot keep it, the folder's record of the copy
    // (recordCopy) tells it as ours.
    if (!copyOf.isEmpty())
        ops.fsetxattr(out.get(), kCopyOfAttribute, copyOf.constData(), static_cast<std::size_t>(copyOf.size()), 0);
    if (ops.fsync(out.get()) != 0)
        return fail(errno);
    // fail() would close a second time, so the removal is done directly here.
    if (const int error = out.close()) {
        ops.unlink(to.constData());
        return error;
    }
    return 0;
}

namespace {

constexpr std::string_view kCopyJournalName = ".pelloquintar-copies";
// Records are a line each; a journal beyond this is not ours to read whole.
constexpr qint64 kCopyJournalReadLimit = 64LL * 1024 * 1024;

} // namespace

bool isCopyJournalName(std::string_view name)
{
    return name == kCopyJournalName;
}

QByteArray copyJournalPath(const QByteArray& folder)
{
    return folder + '/' + QByteArray(kCopyJournalName.data(), qsizetype(kCopyJournalName.size()));
}

int recordCopy(platform::FileOps& ops, const QByteArray& folder, const CopyRecord& record)
{
    const QByteArray path = copyJournalPath(folder);
    // Percent-encoding turns tabs and line breaks inside a name or tag into %09 and %0A, so the
    // raw ones can only be separators. The name "a b.jpg" with size 10 starts the line as "10", a
    // tab, "a%20b.jpg".
    const QByteArray line = QByteArray::number(record.size) + '\t' + QFile::encodeName(record.name).toPercentEncoding()
                            + '\t' + record.tag.toPercentEncoding() + '\n';
    struct stat before {};
    const bool existed = ::lstat(path.constData(), &before) == 0;
    // A record cut short by an earlier end has no line break: start afresh.
    bool cutShort = false;
    if (existed && before.st_size > 0) {
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        char last = '\n';
        if (fd >= 0) {
            cutShort = ::pread(fd, &last, 1, before.st_size - 1) == 1 && last != '\n';
            ::close(fd);
        }
    }
    SeamFd out(ops, ops.open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return errno;
    // The added line break closes the unfinished line, so the new record begins on a line of its
    // own rather than being glued to the fragment.
    const QByteArray text = cutShort ? '\n' + line : line;
    if (const int error = writeAll(ops, out.get(), text.constData(), static_cast<std::size_t>(text.size())))
        return error;
    if (ops.fsync(out.get()) != 0)
        return errno;
    if (const int error = out.close())
        return error;
    // A journal just created also needs its folder entry synced, or the file itself could be
    // missing after a crash.
    return existed ? 0 : syncFolder(ops, folder);
}

std::vector<CopyRecord> copyRecords(const QByteArray& folder)
{
    std::vector<CopyRecord> records;
    QFile file(QFile::decodeName(copyJournalPath(folder)));
    if (!file.open(QIODevice::ReadOnly))
        return records;
    const QByteArray text = file.read(kCopyJournalReadLimit);
    qsizetype start = 0;
    for (;;) {
        // Only text ended by a line break is taken as a record, which also drops a last line split
        // by the read limit.
        const qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            break;
        const QList<QByteArray> fields = text.mid(start, end - start).split('\t');
        start = end + 1;
        if (fields.size() != 3)
            continue;
        bool ok = false;
        CopyRecord record;
        record.size = fields[0].toLongLong(&ok);
        record.name = QFile::decodeName(QByteArray::fromPercentEncoding(fields[1]));
        record.tag = QByteArray::fromPercentEncoding(fields[2]);
        // A record names an entry directly in this folder, so a name with a slash is refused, as
        // are an unreadable size and an empty name or tag.
        if (!ok || record.name.isEmpty() || record.name.contains(u'/') || record.tag.isEmpty())
            continue;
        records.push_back(std::move(record));
    }
    return records;
}

std::optional<TaggedOriginal> parseOriginalTag(const QByteArray& tag)
{
    // device:inode:mtime:ctime:path (the path may hold colons).
    qsizetype at = 0;
    QList<QByteArray> numbers;
    // Cuts at the first four colons: "7:42:5:6:/p/a:b" gives 7, 42, 5 and 6, and leaves "/p/a:b"
    // as the path. The two times are stepped over without being checked.
    for (int i = 0; i < 4; ++i) {
        const qsizetype colon = tag.indexOf(':', at);
        if (colon < 0)
            return std::nullopt;
        numbers.push_back(tag.mid(at, colon - at));
        at = colon + 1;
    }
    bool deviceOk = false, inodeOk = false;
    TaggedOriginal original;
    original.device = numbers[0].toULongLong(&deviceOk);
    original.inode = numbers[1].toULongLong(&inodeOk);
    original.path = tag.mid(at);
    if (!deviceOk || !inodeOk || original.path.isEmpty())
        return std::nullopt;
    return original;
}

int sameContent(platform::FileOps& ops, const QByteArray& a, const QByteArray& b, bool& same)
{
    // Set first, so every early return leaves it false. An answer of 0 with false means the files
    // differ or one is not a regular file; a non-zero answer says nothing about the content.
    same = false;
    SeamFd first(ops, ops.open(a.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (first.get() < 0)
        return errno;
    SeamFd second(ops, ops.open(b.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (second.get() < 0)
        return errno;
    struct stat one {}, two {};
    if (::fstat(first.get(), &one) != 0 || ::fstat(second.get(), &two) != 0)
        return errno;
    if (!S_ISREG(one.st_mode) || !S_ISREG(two.st_mode) || one.st_size != two.st_size)
        return 0;
    auto left = std::make_unique<char[]>(kChunk);
    auto right = std::make_unique<char[]>(kChunk);
    for (;;) {
        // readFull matters here: plain reads could stop at different points in the two files, and
        // equal files would then show unequal counts.
        const ssize_t n = readFull(ops, first.get(), left.get(), kChunk);
        if (n < 0)
            return errno;
        const ssize_t m = readFull(ops, second.get(), right.get(), kChunk);
        if (m < 0)
            return errno;
        if (n != m || std::memcmp(left.get(), right.get(), static_cast<std::size_t>(n)) != 0)
            return 0;
        if (n == 0)
            break;
    }
    same = true;
    return 0;
}

int writeNewFile(platform::FileOps& ops, const QByteArray& to, QByteArrayView data, mode_t mode)
{
    SeamFd out(ops, ops.open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (out.get() < 0)
        return errno;
    int error = writeAll(ops, out.get(), data.data(), static_cast<std::size_t>(data.size()));
    if (!error && ops.fsync(out.get()) != 0)
        error = errno;
    // Closed even after an error, before the file is removed; the first error is the one reported.
    const int closed = out.close();
    if (!error)
        error = closed;
    if (error)
        ops.unlink(to.constData());
    return error;
}

} // namespace pq::destinations::filesteps
