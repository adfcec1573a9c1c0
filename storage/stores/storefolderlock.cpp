#include "storage/stores/storefolderlock.h"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <qcoro/qcorofuture.h>

#include "platform/core/mainthread.h"
#include "platform/core/serialexecutor.h"

namespace pq::storage {

const QString StoreFolderLock::fileName = QStringLiteral(".pelloquintar-store.lock");

namespace {

struct FolderState {
    int fd = -1;
    int holders = 0;
    bool acquiring = false;
};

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
        r.changed.notify_all();
    }
};

int lockFile(const QString& folder, const StoreFolderLock::WaitNotice& onWait)
{
    const QByteArray path = QFile::encodeName(folder + u'/' + StoreFolderLock::fileName);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    if (errno != EWOULDBLOCK) {
        ::close(fd);
        return -1;
    }
    if (onWait)
        onWait();
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

} // namespace

StoreFolderLock::Holder StoreFolderLock::acquire(const QString& folder, const WaitNotice& onWait)
{
    const QString key = QDir::cleanPath(folder);
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    r.changed.wait(lock, [&] { return !r.folders[key].acquiring; });
    FolderState& state = r.folders[key];
    if (state.holders == 0) {
        state.acquiring = true;
        lock.unlock();
        const int fd = lockFile(key, onWait);
        lock.lock();
        FolderState& now = r.folders[key];
        now.fd = fd;
        now.acquiring = false;
        r.changed.notify_all();
    }
    ++r.folders[key].holders;
    auto hold = std::make_shared<Hold>();
    hold->folder = key;
    return Holder(std::move(hold));
}

QCoro::Task<StoreFolderLock::Holder> StoreFolderLock::acquireAsync(QString folder, WaitNotice onWait)
{
    // A thread of its own: a wait may be long, and must not take a worker
    // that analysis needs. A named future: g++ 12 destroys the captures of a
    // lambda made inside a co_await expression twice.
    static platform::SerialExecutor* const waits = new platform::SerialExecutor(QStringLiteral("store lock wait"));
    auto waiting = waits->submit([folder = std::move(folder), onWait = std::move(onWait)] {
        return acquire(folder, onWait);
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

} // namespace pq::storage
