// One writer at a time per store folder, across processes: an advisory lock
// (flock) on "<folder>/.pelloquintar-store.lock". A commit holds it from
// before it reads the decisions until it has written the decisions and the
// statistics it closes; the saves of the decisions and of the statistics
// hold it while they write. So two processes over one store (the window and
// the command line, or two command lines) take turns instead of writing
// over each other.
//
// Within one process the lock is shared: once this process holds it, its
// other holders pass at once (the process orders its own writes). The lock
// goes with the last holder, or with the process.
//
// Threads: any. acquire() blocks the calling thread; acquireAsync() waits on
// a worker.
#pragma once

#include <functional>
#include <memory>

#include <QString>

#include <qcoro/qcorotask.h>

namespace pq::storage {

class StoreFolderLock {
public:
    static const QString fileName;

    class Holder {
    public:
        Holder() = default;
        bool isHeld() const { return m_state != nullptr; }
        void release() { m_state.reset(); }

    private:
        friend class StoreFolderLock;
        explicit Holder(std::shared_ptr<void> state) : m_state(std::move(state)) {}
        std::shared_ptr<void> m_state;
    };

    // Called once, before the wait, when another process holds the lock.
    using WaitNotice = std::function<void()>;

    // Blocks until this process holds the folder's lock. A folder whose lock
    // file cannot be made or locked (a read-only folder, a file system
    // without locks) gives a holder that holds nothing: the writes then fail
    // or go ahead on their own, as they would have.
    static Holder acquire(const QString& folder, const WaitNotice& onWait = {});
    // The same, waiting on a worker; resumes on the main thread.
    static QCoro::Task<Holder> acquireAsync(QString folder, WaitNotice onWait = {});
    // Whether this process holds the folder's lock now.
    static bool isHeldHere(const QString& folder);
};

} // namespace pq::storage
