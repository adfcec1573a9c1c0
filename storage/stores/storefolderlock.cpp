#include "storage/stores/storefolderlock.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <qcoro/qcorofuture.h>

#include "platform/core/mainthread.h"
#include "platform/core/serialexecutor.h"

namespace pq::storage {

const QString StoreFolderLock::fileName = QStringLiteral(".pelloquintar-store.lock");

namespace {

// How often a wait looks again: flock is not waited on blocking, so that a
// wait can be given up and can tell whom it waits for.
constexpr std::chrono::milliseconds kPollInterval{50};
// Every second: who holds the lock is read again.
constexpr int kHolderRereadPolls = 20;

struct FolderState {
    int fd = -1;
    int holders = 0;
    bool acquiring = false;
    bool waiting = false;
    // Whom the wait is for (holderText()), read by the waiting thread.
    QString holder;
    std::optional<QString> failure;
};

// Set when the process quits without waiting for other processes' holds.
std::atomic<bool> givingUp = false;

struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<QString, FolderState> folders;
};

Registry& registry()
{
    static Registry* const made = new Registry();
    return *made;
}

struct WaitObservers {
    std::mutex mutex;
    std::map<std::uint64_t, std::function<void()>> observers;
    std::uint64_t next = 0;
};

WaitObservers& waitObservers()
{
    static WaitObservers* const made = new WaitObservers();
    return *made;
}

void tellWaitObservers()
{
    std::vector<std::function<void()>> told;
    {
        WaitObservers& o = waitObservers();
        std::lock_guard lock(o.mutex);
        for (const auto& [id, observer] : o.observers)
            told.push_back(observer);
    }
    for (const auto& observer : told)
        observer();
}

// Tells the observers as it goes, once the registry's mutex is let go.
struct TellWhenDone {
    bool armed = false;
    ~TellWhenDone()
    {
        if (armed)
            tellWaitObservers();
    }
};

QByteArray lockPath(const QString& folder)
{
    return QFile::encodeName(folder + u'/' + StoreFolderLock::fileName);
}

// Held by the Holder: the last one lets the lock go.
struct Hold {
    QString folder;
    ~Hold()
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        FolderState& state = r.folders[folder];
        if (--state.holders > 0)
            return;
        if (state.fd >= 0)
            ::close(state.fd);
        state.fd = -1;
        state.failure.reset();
        r.changed.notify_all();
    }
};

void writeProcessId(int fd)
{
    const QByteArray text = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0)
        (void)::pwrite(fd, text.constData(), std::size_t(text.size()), 0);
}

// What is in the lock file's place when it is not a regular file.
QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("something else");
}

QString notRegular(const QByteArray& path, mode_t mode)
{
    return QStringLiteral("the lock file %1 is %2, not a regular file").arg(QFile::decodeName(path), kindOf(mode));
}

// Opens the lock file without following a link, without blocking on a pipe
// or a device and without making a terminal this process's; a descriptor
// only for a regular file. The failure says why not.
int openRegular(const QByteArray& path, int flags, std::optional<QString>* failure)
{
    const int fd = ::open(path.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        struct stat there {};
        if (::lstat(path.constData(), &there) == 0 && !S_ISREG(there.st_mode))
            *failure = notRegular(path, there.st_mode);
        else
            *failure = QStringLiteral("the lock file %1 could not be opened: %2")
                           .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(error)));
        return -1;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        *failure = notRegular(path, opened.st_mode);
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Locked {
    int fd = -1;
    std::optional<QString> failure;
    // The wait was given up (a limit, a cancel): not the lock file's fault.
    bool gaveUp = false;
};

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

Locked lockFile(const QString& folder, const StoreFolderLock::WaitNotice& onWait,
                const StoreFolderLock::WaitLimits& limits, FolderState& state, std::mutex& mutex)
{
    const QByteArray path = lockPath(folder);
    // Anything but a regular file is refused before it is read or locked: a
    // pipe's reader would wait for a writer for ever.
    std::optional<QString> refused;
    const int fd = openRegular(path, O_RDWR | O_CREAT, &refused);
    if (fd < 0)
        return {-1, refused};
    const auto started = std::chrono::steady_clock::now();
    bool noticed = false;
    int polls = 0;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            writeProcessId(fd);
            return {fd, std::nullopt};
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK) {
            ::close(fd);
            return {-1, QStringLiteral("the lock file %1 could not be locked: %2")
                            .arg(QFile::decodeName(path), errorText(error))};
        }
        // Whom it waits for is read here, off the thread that shows it, and
        // again now and then: the holder may go and another take its place.
        if (!noticed || ++polls % kHolderRereadPolls == 0) {
            const QString holder = StoreFolderLock::holderText(folder);
            bool changed = false;
            {
                std::lock_guard lock(mutex);
                changed = !state.waiting || state.holder != holder;
                state.waiting = true;
                state.holder = holder;
            }
            if (changed)
                tellWaitObservers();
        }
        if (!noticed) {
            noticed = true;
            if (onWait)
                onWait();
        }
        const bool cancelled = (limits.cancel && limits.cancel->load()) || givingUp.load();
        const bool late = limits.limit && std::chrono::steady_clock::now() - started >= *limits.limit;
        if (cancelled || late) {
            const QString holder = StoreFolderLock::holderText(folder);
            ::close(fd);
            return {-1, QStringLiteral("%1 still holds the store in %2").arg(holder, folder), true};
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

} // namespace

StoreFolderLock::Holder StoreFolderLock::acquire(const QString& folder, const WaitNotice& onWait, WaitLimits limits)
{
    const QString key = QDir::cleanPath(folder);
    Registry& r = registry();
    TellWhenDone waitEnded;
    std::unique_lock lock(r.mutex);
    // Another holder of this process is taking it: its wait is this one's.
    const auto started = std::chrono::steady_clock::now();
    bool noticed = false;
    for (;;) {
        if (!r.folders[key].acquiring)
            break;
        // That wait is for another process: so is this one.
        if (r.folders[key].waiting && !std::exchange(noticed, true) && onWait) {
            lock.unlock();
            onWait();
            lock.lock();
            continue;
        }
        const bool cancelled = (limits.cancel && limits.cancel->load()) || givingUp.load();
        const bool late = limits.limit && std::chrono::steady_clock::now() - started >= *limits.limit;
        if (cancelled || late)
            return Holder(nullptr, QStringLiteral("%1 still holds the store in %2").arg(holderText(key), key));
        r.changed.wait_for(lock, kPollInterval);
    }
    FolderState& state = r.folders[key];
    if (state.holders == 0) {
        state.acquiring = true;
        lock.unlock();
        const Locked locked = lockFile(key, onWait, limits, state, r.mutex);
        lock.lock();
        FolderState& now = r.folders[key];
        now.acquiring = false;
        waitEnded.armed = std::exchange(now.waiting, false);
        now.holder.clear();
        r.changed.notify_all();
        // A wait given up holds nothing: the next holder tries afresh.
        if (locked.gaveUp)
            return Holder(nullptr, locked.failure);
        now.fd = locked.fd;
        now.failure = locked.failure;
    }
    FolderState& held = r.folders[key];
    ++held.holders;
    auto hold = std::make_shared<Hold>();
    hold->folder = key;
    return Holder(std::move(hold), held.failure);
}

QCoro::Task<StoreFolderLock::Holder> StoreFolderLock::acquireAsync(QString folder, WaitNotice onWait,
                                                                   WaitLimits limits)
{
    // A thread of its own: a wait may be long, and must not take a worker
    // that analysis needs. A named future: g++ 12 destroys the captures of a
    // lambda made inside a co_await expression twice.
    static platform::SerialExecutor* const waits = new platform::SerialExecutor(QStringLiteral("store lock wait"));
    auto waiting = waits->submit([folder = std::move(folder), onWait = std::move(onWait), limits] {
        return acquire(folder, onWait, limits);
    });
    Holder holder = co_await waiting;
    co_await platform::resumeOnMainThread();
    co_return holder;
}

bool StoreFolderLock::isHeldHere(const QString& folder)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.folders.find(QDir::cleanPath(folder));
    return it != r.folders.end() && it->second.holders > 0;
}

bool StoreFolderLock::isWaiting(const QString& folder)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.folders.find(QDir::cleanPath(folder));
    return it != r.folders.end() && it->second.waiting;
}

std::optional<QString> StoreFolderLock::waitedFor()
{
    // As the waiting thread read it: the lock file is not read here, which
    // may be the main thread.
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& [key, state] : r.folders) {
        if (state.waiting)
            return state.holder.isEmpty() ? QStringLiteral("another Pelloquintar process") : state.holder;
    }
    return std::nullopt;
}

void StoreFolderLock::giveUpWaits(bool givingUpNow)
{
    givingUp = givingUpNow;
}

bool StoreFolderLock::givesUpWaits()
{
    return givingUp.load();
}

std::optional<qint64> StoreFolderLock::holderProcess(const QString& folder)
{
    // Never blocks: a regular file only, a few bytes at most.
    std::optional<QString> refused;
    const int fd = openRegular(lockPath(QDir::cleanPath(folder)), O_RDONLY, &refused);
    if (fd < 0)
        return std::nullopt;
    char text[32];
    const ssize_t size = ::pread(fd, text, sizeof text, 0);
    ::close(fd);
    if (size <= 0)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = QByteArray(text, int(size)).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0 || pid == qint64(::getpid()))
        return std::nullopt;
    // Alive, ours to signal or not.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return std::nullopt;
    return pid;
}

bool StoreFolderLock::runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                                     const std::function<void(const QString& holder)>& onLongWait)
{
    QDeadlineTimer deadline(limit.count());
    bool told = false;
    while (!done()) {
        if (deadline.hasExpired()) {
            const std::optional<QString> holder = waitedFor();
            if (!holder)
                return false;
            if (!std::exchange(told, true) && onLongWait)
                onLongWait(*holder);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

StoreFolderLock::WaitObservation StoreFolderLock::observeWaits(std::function<void()> observer)
{
    WaitObservers& o = waitObservers();
    std::lock_guard lock(o.mutex);
    const std::uint64_t id = o.next++;
    o.observers.emplace(id, std::move(observer));
    return WaitObservation(nullptr, [id](void*) {
        WaitObservers& o = waitObservers();
        std::lock_guard lock(o.mutex);
        o.observers.erase(id);
    });
}

QString StoreFolderLock::holderText(const QString& folder)
{
    if (const std::optional<qint64> pid = holderProcess(folder))
        return QStringLiteral("another Pelloquintar process (process %1)").arg(*pid);
    return QStringLiteral("another Pelloquintar process");
}

} // namespace pq::storage
