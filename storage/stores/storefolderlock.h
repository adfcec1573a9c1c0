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
// goes with the last holder, or with the process: a holder that is gone is
// never waited for. The holder writes its process id into the lock file, so
// that a wait can name the process it waits for.
//
// A lock file that cannot be made or locked (a read-only folder, a file
// system without locks), or that is not a regular file (a named pipe, a
// folder, a symbolic link, a device in its place), gives a holder that holds
// nothing and says why (failure()): what must not run without the lock (a
// commit) refuses, with that reason. Such a file is never locked or read,
// and nothing in its place is opened blocking.
//
// Threads: any. acquire() blocks the calling thread, never the main thread's
// business; acquireAsync() waits on a worker.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

namespace pq::storage {

// How long a wait for the store lock may go on.
struct StoreLockWaitLimits {
    // Given up after this long (a holder with failure()); none: no limit.
    std::optional<std::chrono::milliseconds> limit;
    // Given up once this is set.
    const std::atomic<bool>* cancel = nullptr;
};

class StoreFolderLock {
public:
    static const QString fileName;

    class Holder {
    public:
        Holder() = default;
        bool isHeld() const { return m_state != nullptr; }
        void release() { m_state.reset(); }
        // Why the folder's lock is not held although the holder is: the lock
        // file could not be made or locked, or the wait was given up.
        const std::optional<QString>& failure() const { return m_failure; }

    private:
        friend class StoreFolderLock;
        Holder(std::shared_ptr<void> state, std::optional<QString> failure)
            : m_state(std::move(state))
            , m_failure(std::move(failure))
        {
        }
        std::shared_ptr<void> m_state;
        std::optional<QString> m_failure;
    };

    // Called once, before the wait, when another process holds the lock.
    using WaitNotice = std::function<void()>;

    using WaitLimits = StoreLockWaitLimits;

    // Blocks until this process holds the folder's lock, or cannot.
    static Holder acquire(const QString& folder, const WaitNotice& onWait = {}, WaitLimits limits = {});
    // The same, waiting on a worker; resumes on the main thread.
    static QCoro::Task<Holder> acquireAsync(QString folder, WaitNotice onWait = {}, WaitLimits limits = {});
    // Whether this process holds the folder's lock now.
    static bool isHeldHere(const QString& folder);
    // Whether a holder of this process waits for another process now.
    static bool isWaiting(const QString& folder);
    // The process a holder of this process waits for now, in any folder
    // (holderText(), as the waiting thread read it); none when none waits.
    // Reads no file: fit for the main thread.
    static std::optional<QString> waitedFor();
    // From now on (until told otherwise), every wait for another process's
    // hold, under way or to come, is given up at once, as a limit that has
    // passed: for a process that quits without waiting. Holds free now are
    // still taken.
    static void giveUpWaits(bool givingUp = true);
    static bool givesUpWaits();
    // The process id the lock file names when that process is alive and not
    // this one; none otherwise (also when the file is not a regular one).
    // Never blocks, but reads the file: not on the main thread.
    static std::optional<qint64> holderProcess(const QString& folder);
    // "another Pelloquintar process (process 1234)", or without the id when
    // it is not known.
    static QString holderText(const QString& folder);

    // Runs the calling thread's events until `done` holds, for `limit` at
    // most, and past it for as long as a holder of this process waits for
    // another process's hold: quitting then would lose what it is to write.
    // `onLongWait` is told once, with whom it waits for, when the wait goes
    // past the limit. Whether `done` came.
    static bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                               const std::function<void(const QString& holder)>& onLongWait);

    // Tells `observer` whenever a wait of this process for another
    // process's hold begins or ends, in any folder, until the answer goes.
    // It is called on the waiting thread, with no lock held; waitedFor()
    // tells who is waited for then.
    using WaitObservation = std::shared_ptr<void>;
    [[nodiscard]] static WaitObservation observeWaits(std::function<void()> observer);
};

} // namespace pq::storage
