/*
 * Reads, writes and deletes files in a folder that a sync client mirrors, waits for them to
 * arrive, and makes folders there. place() turns a path into an open folder and a bare name: below
 * the synced root walkDown() opens one component at a time, elsewhere an ordinary open does.
 * Writers then lock that open folder and keep using its descriptor, so every step acts on the same
 * folder even if its path is renamed meanwhile. Reading takes no lock; readFile() checks
 * afterwards that the file held still. A failing step throws StepFailure, which the public calls
 * turn into a platform exception or a read status.
 */
#include "storage/cloud/ubiquitouscontainer.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/core/apppaths.h"
#include "storage/cloud/filesignature.h"
#include "storage/cloud/ownwriteregistry.h"
#include "storage/cloud/ubiquitouscachemonitor.h"

namespace pq::storage {

using namespace std::chrono_literals;

const QString UbiquitousContainer::identifier = QStringLiteral("iCloud.org.pelloquintar.Pelloquintar");
const QString UbiquitousContainer::applicationFolderName = QStringLiteral("Pelloquintar");
const QString UbiquitousContainer::settingKey = QStringLiteral("cloudContainer.directory");
const QString UbiquitousContainer::lockFileName = QStringLiteral(".pelloquintar.lock");

namespace {

// How long a writer waits for another process of this machine to finish
// its write into the same folder.
constexpr auto kLockWait = 10s;
// Against the 10 s of kLockWait this gives about 500 tries for one lock.
constexpr auto kLockPoll = 20ms;
constexpr auto kDownloadPoll = 200ms;

// Sole owner of one descriptor, with -1 for none. It moves but does not copy, so two owners never
// close the same number, which the system may by then have given to another file.
class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) : m_fd(fd) {}
    ~OwnedFd() { reset(); }
    OwnedFd(OwnedFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept
    {
        // Without this test a move onto itself would close the descriptor and then keep -1.
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Plain close(): a destructor must not go through a seam that may throw.
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Gives the descriptor up unclosed, for a caller that needs the result of close() itself, as
    // coordinatedWrite() does.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// A step that failed, with its errno.
struct StepFailure {
    // Kept first: braced initializers run left to right, so in StepFailure{errno,
    // cleanAbsolute(path), ...} errno is read before the path is worked out and could change it.
    int error;
    QString path;
    const char* what;
};

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The bytes a system call takes. The array must outlive the pointer from constData(), so a name
// used in several calls is kept in a variable.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// The components of `path` below `folder`; `path` must lie within it.
QStringList componentsBelow(const QString& path, const QString& folder)
{
    if (path == folder)
        return {};
    // The root "/" already ends in its separator, other folders do not. For "/cloud/a/b" below
    // "/cloud" the skip is 7, leaving "a/b"; for "/a" below "/" it is 1, leaving "a".
    const qsizetype skip = folder.endsWith(u'/') ? folder.size() : folder.size() + 1;
    return path.mid(skip).split(u'/', Qt::SkipEmptyParts);
}

// Opens the folders below `base` one component at a time, never following a
// link; missing ones are made when asked.
OwnedFd walkDown(OwnedFd base, const QString& basePath, const QStringList& components, bool create,
                 ContainerFileOps& ops)
{
    // Each component is opened relative to the descriptor of its parent, so swapping a folder
    // higher up for a link cannot redirect the rest of the walk. Assigning the next descriptor
    // closes the previous one.
    OwnedFd current = std::move(base);
    QString currentPath = basePath;
    for (const QString& component : components) {
        currentPath += u'/' + component;
        const QByteArray name = native(component);
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = ops.openat(current.get(), name.constData(), flags, 0);
        if (fd < 0 && errno == ENOENT && create) {
            // EEXIST means that another process made the entry since the failed open. The second
            // open decides whether it is a real folder, since O_NOFOLLOW and O_DIRECTORY apply to
            // it again.
            if (ops.mkdirat(current.get(), name.constData(), 0777) != 0 && errno != EEXIST)
                throw StepFailure{errno, currentPath, "Could not create the folder"};
            fd = ops.openat(current.get(), name.constData(), flags, 0);
        }
        if (fd < 0) {
            const int error = errno;
            // A link or a file where a folder belongs.
            if (error == ELOOP || error == ENOTDIR)
                throw StepFailure{error, currentPath, "Not a plain folder"};
            throw StepFailure{error, currentPath, create ? "Could not create the folder" : "Could not open the folder"};
        }
        current = OwnedFd(fd);
    }
    return current;
}

// Unlike walkDown() this follows links, also in the last component, so the synced root itself may
// be reached through one. The folder is never created here.
OwnedFd openFolder(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw StepFailure{errno, path, "Could not open the folder"};
    return OwnedFd(fd);
}

void makeFoldersOutside(const QString& path)
{
    std::error_code error;
    const std::filesystem::path folder(native(path).toStdString());
    // The return value is false for a folder that was there already, so success is judged by the
    // error code and by the folder test after it.
    std::filesystem::create_directories(folder, error);
    if (error)
        throw StepFailure{error.value(), path, "Could not create the folder"};
    if (!std::filesystem::is_directory(folder, error))
        throw StepFailure{ENOTDIR, path, "Could not create the folder"};
}

// The open folder that holds a file, and the file's name in it.
struct Placement {
    OwnedFd folder;
    QString folderPath;
    QString name;
};

// Throws StepFailure, with ENOENT when a folder on the way is missing and `create` is false. With
// `create` the folders below the root are made, but the root itself has to exist.
Placement place(const QString& path, bool create, const SyncedFolder& synced, ContainerFileOps& ops)
{
    // Cleaning comes first so that ".." is resolved before the path is compared with the root.
    // "/cloud/a/../../x" becomes "/x" and is treated as outside "/cloud".
    const QString clean = cleanAbsolute(path);
    const QFileInfo info(clean);
    Placement p;
    p.name = info.fileName();
    p.folderPath = info.path();
    // After cleaning, only "/" has no last component.
    if (p.name.isEmpty())
        throw StepFailure{EISDIR, clean, "Not a file"};
    const std::optional<QString> root = synced.root();
    if (root && UbiquitousContainer::isWithin(p.folderPath, *root)) {
        p.folder = walkDown(openFolder(*root), *root, componentsBelow(p.folderPath, *root), create, ops);
    } else {
        if (create)
            makeFoldersOutside(p.folderPath);
        p.folder = openFolder(p.folderPath);
    }
    return p;
}

std::string describe(const StepFailure& failure)
{
    return std::string(failure.what) + " " + native(failure.path).toStdString() + ": " + std::strerror(failure.error);
}

// Held until destroyed; closing the file releases the lock.
OwnedFd lockFolder(const Placement& p, ContainerFileOps& ops)
{
    const QByteArray name = native(UbiquitousContainer::lockFileName);
    const QString lockPath = p.folderPath + u'/' + UbiquitousContainer::lockFileName;
    // The file is created on first use and left in place after unlocking. If it were removed, a
    // waiter could hold a lock on the deleted file while a newcomer locks a fresh one. O_NOFOLLOW
    // refuses a link under this name.
    const int fd = ops.openat(p.folder.get(), name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        throw StepFailure{errno, lockPath, "Could not open the lock file"};
    OwnedFd lock(fd);
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        // flock belongs to the open file, and each call opens its own, so two threads of this
        // process exclude each other just as two processes do. LOCK_NB returns at once, which is
        // what makes the deadline possible.
        if (ops.flock(lock.get(), LOCK_EX | LOCK_NB) == 0)
            return lock;
        const int error = errno;
        if (error == EINTR)
            continue;
        // EWOULDBLOCK means that someone else holds the lock and is worth waiting for. Any other
        // error ends the wait at once, and a timeout is reported as EWOULDBLOCK.
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
            throw StepFailure{error, lockPath, "Could not lock"};
        std::this_thread::sleep_for(kLockPoll);
    }
}

// The exception carries the path the caller gave, while its text names the path of the failed
// step, which may be the lock file or the temporary file.
[[noreturn]] void throwWriteError(const QString& path, const StepFailure& failure)
{
    throw platform::FileWriteError(path, failure.error, describe(failure));
}

} // namespace

bool UbiquitousContainer::isWithin(const QString& path, const QString& folder)
{
    const QString p = cleanAbsolute(path);
    const QString f = cleanAbsolute(folder);
    if (p == f)
        return true;
    // The root is the one cleaned path that ends in a slash, so the separator test below would
    // fail for it: in "/a" the character at index 1 is "a".
    if (f == u"/")
        return true;
    // For the folder "/cloud" the character at index 6 decides: "/cloud/a" has a slash there and
    // is within, "/cloud2" has "2" and is not.
    return p.startsWith(f) && p.size() > f.size() && p.at(f.size()) == u'/';
}

// The path and name are taken by value because they must live in the coroutine across its
// suspensions. The monitor is only pointed to and has to outlive the wait.
QCoro::Task<> UbiquitousContainer::ensureDownloaded(QString path, std::optional<QString> name,
                                                    platform::Duration timeout, UbiquitousCacheMonitor* monitor)
{
    if (!monitor || !monitor->syncedFolder().contains(path))
        co_return;
    UbiquitousCacheMonitor& watcher = *monitor;
    platform::Clock& clock = watcher.clock();
    const QString clean = cleanAbsolute(path);
    const QString fileName = name.value_or(QFileInfo(clean).fileName());
    const QString folder = QFileInfo(clean).path();
    const platform::Instant start = clock.now();
    // The disk is looked at before the monitor on each round. A dangling link does not count as
    // existing, so links are tested separately and end the wait too. A timeout of zero returns
    // without looking; one of 1 s allows five rounds, at 0, 200, 400, 600 and 800 ms, if each
    // sleep is exact.
    while (clock.now() - start < timeout) {
        // A file of a synced folder is never a placeholder: present is current.
        if (QFileInfo::exists(clean) || QFileInfo(clean).isSymLink())
            co_return;
        const UbiquitousCacheMonitor::FileState state = watcher.fileState(fileName);
        switch (state.kind) {
        case UbiquitousCacheMonitor::FileState::Kind::absent:
            co_return;
        case UbiquitousCacheMonitor::FileState::Kind::unknownStillGathering:
            break;
        case UbiquitousCacheMonitor::FileState::Kind::found:
            // The monitor was asked by name alone, so its answer may be a file of the same name in
            // another folder, which says nothing about this one.
            if (cleanAbsolute(QFileInfo(state.url).path()) != folder)
                co_return;
            // Nothing to download: the sync client brings the file.
            if (QFileInfo::exists(state.url))
                co_return;
            break;
        }
        co_await clock.sleep(kDownloadPoll);
    }
}

void UbiquitousContainer::coordinatedWrite(QByteArrayView data, const QString& path, const SyncedFolder& synced,
                                           ContainerFileOps& ops, OwnWriteRegistry* own)
{
    try {
        // The order matters from here on: open the folder, lock it, clear leftovers, fill a new
        // file, flush it, note it, rename it. Clearing before the lock could delete the temporary
        // file of a writer still at work.
        const Placement p = place(path, true, synced, ops);
        const OwnedFd lock = lockFolder(p, ops);
        const QByteArray name = native(p.name);
        const QString tmpPath = platform::uniqueTemporaryPathFor(p.folderPath + u'/' + p.name);
        const QByteArray tmpName = native(QFileInfo(tmpPath).fileName());

        // Under the lock no other writer of this machine is at work: what a
        // crash left is removed. A name of our own is made anew, never
        // followed.
        for (const QString& leftover : platform::temporaryFilesOf(p.folderPath + u'/' + p.name))
            ops.unlinkat(p.folder.get(), native(QFileInfo(leftover).fileName()).constData());
        // O_EXCL fails if the name exists, so the data goes only into a file made by this call,
        // and a leftover that could not be removed is not reused.
        const int fd = ops.openat(p.folder.get(), tmpName.constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            throw StepFailure{errno, tmpPath, "Could not create"};
        OwnedFd file(fd);
        // The error is passed by value, so errno is read before the close and the unlink can
        // overwrite it. It always throws, so the code after a call to it does not run.
        auto fail = [&](int error, const char* what) {
            file.reset();
            ops.unlinkat(p.folder.get(), tmpName.constData());
            throw StepFailure{error, tmpPath, what};
        };
        const char* bytes = data.data();
        qsizetype left = data.size();
        while (left > 0) {
            // A write may take fewer bytes than asked: if 4096 of 10000 are taken, the next round
            // offers the remaining 5904. Empty data skips the loop and leaves an empty file.
            const ssize_t n = ops.write(file.get(), bytes, static_cast<std::size_t>(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno, "Could not write");
            }
            // No progress and no errno; without this the loop could spin forever.
            if (n == 0)
                fail(EIO, "Could not write");
            bytes += n;
            left -= n;
        }
        // The flush has to come before the rename, or a crash could leave the new name pointing at
        // a file whose data never reached the disk.
        if (ops.fsync(file.get()) != 0)
            fail(errno, "Could not flush");
        // Taken from the open descriptor, so it describes the file just written and not whatever a
        // path leads to. If there is no signature, the write goes on without a note.
        const std::optional<FileSignature> written = FileSignature::ofDescriptor(file.get());
        // Some file systems report a failed write only at close, so the result is checked while
        // the old file is still in place. release() keeps the destructor from closing the number a
        // second time.
        if (ops.close(file.release()) != 0) {
            const int error = errno;
            ops.unlinkat(p.folder.get(), tmpName.constData());
            throw StepFailure{error, tmpPath, "Could not close"};
        }
        // Known before it is in place, so the monitor never takes it for
        // another machine's.
        if (written && own)
            own->note(*written);
        // Both names are relative to the same open folder, so the rename replaces the target in
        // one step and readers see the old file or the new one.
        if (ops.renameat(p.folder.get(), tmpName.constData(), name.constData()) != 0) {
            const int error = errno;
            ops.unlinkat(p.folder.get(), tmpName.constData());
            throw StepFailure{error, cleanAbsolute(path), "Could not replace"};
        }
        // Best effort: the rename itself made durable.
        ops.fsync(p.folder.get());
    } catch (const StepFailure& failure) {
        throwWriteError(path, failure);
    }
}

void UbiquitousContainer::coordinatedDelete(const QString& path, const SyncedFolder& synced, ContainerFileOps& ops)
{
    try {
        Placement p;
        // A missing folder means that there is no file to remove. Returning here also avoids
        // creating a lock file for nothing.
        try {
            p = place(path, false, synced, ops);
        } catch (const StepFailure& failure) {
            if (failure.error == ENOENT)
                return;
            throw;
        }
        const OwnedFd lock = lockFolder(p, ops);
        const QByteArray name = native(p.name);
        if (ops.unlinkat(p.folder.get(), name.constData()) != 0 && errno != ENOENT)
            throw StepFailure{errno, cleanAbsolute(path), "Could not remove"};
        ops.fsync(p.folder.get());
    } catch (const StepFailure& failure) {
        throwWriteError(path, failure);
    }
}

void UbiquitousContainer::makeFolder(const QString& path, const SyncedFolder& synced, ContainerFileOps& ops)
{
    const QString clean = cleanAbsolute(path);
    try {
        // For the root itself there are no components to walk: it is opened, which fails if it is
        // missing, and nothing is made.
        const std::optional<QString> root = synced.root();
        if (root && isWithin(clean, *root))
            walkDown(openFolder(*root), *root, componentsBelow(clean, *root), true, ops);
        else
            makeFoldersOutside(clean);
    } catch (const StepFailure& failure) {
        throw platform::AppPathError(describe(failure));
    }
}

platform::FileReadResult UbiquitousContainer::readFile(const QString& path, const SyncedFolder& synced,
                                                       std::int64_t maximumSize)
{
    using Status = platform::FileReadResult::Status;
    // The data is moved in only at the very end, so a failure never hands out part of a file.
    platform::FileReadResult result;
    // Nothing here decodes: every failure leaves the content unknown.
    auto unreadable = [&](const QString& why) {
        result.status = Status::unreadable;
        result.error = why;
        return result;
    };
    const QString clean = cleanAbsolute(path);
    const std::optional<QString> root = synced.root();
    OwnedFd file;
    // Where the name is looked up again after the read: a file replaced
    // under its name meanwhile was not read whole.
    OwnedFd folder;
    QByteArray name = native(clean);
    if (root && isWithin(QFileInfo(clean).path(), *root)) {
        Placement p;
        try {
            p = place(clean, false, synced, ContainerFileOps::system());
        } catch (const StepFailure& failure) {
            if (failure.error == ENOENT) {
                result.status = Status::missing;
                return result;
            }
            return unreadable(QString::fromStdString(describe(failure)));
        }
        // Inside the container a link in the file's place fails with ELOOP. Outside it, the open
        // below follows links.
        file = OwnedFd(::openat(p.folder.get(), native(p.name).constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        name = native(p.name);
        // Moved out of `p`, which ends with this block, because the check after the read needs the
        // folder still open.
        folder = std::move(p.folder);
    } else {
        // Non-blocking so that a FIFO in a file's place cannot hang the reader.
        file = OwnedFd(::open(native(clean).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    }
    if (!file.valid()) {
        const int error = errno;
        if (error == ENOENT) {
            result.status = Status::missing;
            return result;
        }
        if (error == ELOOP)
            return unreadable(QStringLiteral("is a symbolic link"));
        return unreadable(QString::fromLocal8Bit(std::strerror(error)));
    }
    // The type and size are asked of the open descriptor, so they belong to the file that will be
    // read even if the name is given to another one.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return unreadable(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISDIR(info.st_mode))
        return unreadable(QStringLiteral("is a folder"));
    if (!S_ISREG(info.st_mode))
        return unreadable(QStringLiteral("is not a regular file"));
    const auto tooLarge = [&] { return unreadable(QStringLiteral("is larger than %1 bytes").arg(maximumSize)); };
    // A file of exactly the maximum size is accepted.
    if (info.st_size > maximumSize)
        return tooLarge();
    QByteArray data;
    data.reserve(static_cast<qsizetype>(info.st_size));
    char buffer[65536];
    for (;;) {
        // With a limit of 100, a file measured at 90 that has grown to 120 passes the test above
        // but is refused once the bytes read exceed 100.
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return unreadable(QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (n == 0)
            break;
        // The file may have grown since it was measured.
        if (data.size() + n > maximumSize)
            return tooLarge();
        data.append(buffer, n);
    }
    // A sync client that rewrites the file in place, or replaces it, while
    // it is read leaves a mix of two versions: not this file's content.
    struct stat after {};
    struct stat named {};
    // Looks the name up the way it was opened: in the held folder without following a link, or by
    // path following links.
    const int looked = folder.valid() ? ::fstatat(folder.get(), name.constData(), &named, AT_SYMLINK_NOFOLLOW)
                                      : ::stat(name.constData(), &named);
    // Size and times catch a rewrite in place; ctime is included because a program can set mtime
    // back, but not ctime. Inode and device catch a file renamed over this one, since the
    // descriptor still shows the old file.
    if (::fstat(file.get(), &after) != 0 || looked != 0 || after.st_size != info.st_size
        || data.size() != after.st_size || after.st_mtim.tv_sec != info.st_mtim.tv_sec
        || after.st_mtim.tv_nsec != info.st_mtim.tv_nsec || after.st_ctim.tv_sec != info.st_ctim.tv_sec
        || after.st_ctim.tv_nsec != info.st_ctim.tv_nsec || named.st_ino != info.st_ino || named.st_dev != info.st_dev)
        return unreadable(QString::fromLatin1(changedWhileReadMessage));
    result.status = Status::ok;
    result.data = std::move(data);
    return result;
}

} // namespace pq::storage
