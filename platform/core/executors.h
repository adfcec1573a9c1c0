// Where work runs off the main thread. Detached work goes to one of two
// process-wide pools by priority (utility: image analysis and other
// background work; user-initiated: work the user is waiting for, on threads
// of higher priority) and comes back as a QFuture, which a QCoro task awaits
// on its own thread:
//
//     const auto plan = co_await runDetached(TaskPriority::userInitiated, [assets] { return build(assets); });
//
// Workers take values in and give values out; an exception thrown by the
// work is rethrown, unchanged, where the future is awaited.
//
// Threads: any thread may start work; a future is awaited on a thread with
// an event loop.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include "platform/core/handoff.h"
#include "platform/core/worknames.h"

namespace pq::platform {

enum class TaskPriority {
    utility,
    userInitiated,
};

// The pool of a priority, made on first use.
QThreadPool& workerPool(TaskPriority priority);

// Gives the calling pool thread the scheduling weight of `priority`: under
// Linux's default scheduler QThread's priorities change nothing, so a
// utility thread is niced instead and yields to the window's thread when
// the cores are busy. Work started here does it itself; call it at the top
// of work that reaches a pool another way (a QFuture continuation).
void adoptPriority(TaskPriority priority);

// Waits until both pools are idle. Call before the objects their work uses
// are destroyed (at the latest when the application quits).
void waitForWorkerPools();

// A pool of its own (a store's serial executor) that finishWorkBeforeExit()
// waits for too: its owner may be held past main() by work that never
// resumes, and its thread must not run while the process ends. The owner
// registers it when made and unregisters it before destroying it.
void registerPoolForExit(QThreadPool& pool);
void unregisterPoolForExit(QThreadPool& pool);

// What a program's main() calls before its application object goes: waits
// for the pools and delivers what their work posted to this thread (the
// continuations of finished futures), until neither has anything left or
// for a few rounds; it returns with the pools idle in any case, the
// registered ones included.
// An event still queued when the application object is destroyed is
// deleted under Qt's lock of the event queue; deleting a continuation
// cancels its promise, which posts again and never returns.
void finishWorkBeforeExit();

namespace detail {

// What a pool thread runs. The work is shared so that move-only work fits
// std::function; holding a shared_ptr also keeps the callable out of
// std::function's inline buffer, so its address survives the moves into the
// pool and marks the hand-off.
template <class Work>
struct HandedOffWork {
    std::shared_ptr<Work> work;
    TaskPriority priority = TaskPriority::userInitiated;

    void operator()() const
    {
        // Before any member is read: they were written on the other side.
        handOffAcquire(this);
        adoptPriority(priority);
        (*work)();
    }
};

} // namespace detail

// Starts `work` on the pool. Plain QThreadPool::start() would do; this also
// tells ThreadSanitizer that the pool's queue orders the two threads.
template <class F>
void startOnPool(QThreadPool& pool, F&& work)
{
    using Work = std::decay_t<F>;
    using Run = detail::HandedOffWork<Work>;
    const TaskPriority priority =
        pool.threadPriority() < QThread::NormalPriority ? TaskPriority::utility : TaskPriority::userInitiated;
    std::function<void()> run = Run{std::make_shared<Work>(std::forward<F>(work)), priority};
    handOffRelease(run.target<Run>());
    pool.start(std::move(run));
}

// The future of work started by runOn(): a QFuture that, awaited in a task,
// also tells ThreadSanitizer that the future orders the worker's writes
// before the awaiting code (Qt does so inside its own library). Everything
// else is QFuture's; it converts to a plain QFuture where one is asked for.
template <class T>
class PoolFuture : public QFuture<T> {
public:
    PoolFuture(QFuture<T> future, std::shared_ptr<const char> token)
        : QFuture<T>(std::move(future))
        , m_token(std::move(token))
    {
    }

    class Awaiter {
    public:
        Awaiter(QFuture<T> future, std::shared_ptr<const char> token)
            : m_future(std::move(future))
            , m_token(std::move(token))
        {
        }

        bool await_ready() const { return m_future.isFinished() || m_future.isCanceled(); }
        void await_suspend(std::coroutine_handle<> awaiting)
        {
            auto* watcher = new QFutureWatcher<T>();
            // The task goes on under the name it had when it began to wait.
            QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, awaiting, name = currentWorkName()] {
                watcher->deleteLater();
                nameWork(name);
                awaiting.resume();
            });
            watcher->setFuture(m_future);
        }
        T await_resume()
        {
            handOffAcquire(m_token.get());
            if constexpr (std::is_void_v<T>)
                m_future.waitForFinished(); // rethrows the work's exception
            else
                return m_future.result();
        }

    private:
        QFuture<T> m_future;
        std::shared_ptr<const char> m_token;
    };

    Awaiter operator co_await() const { return Awaiter(*this, m_token); }

private:
    std::shared_ptr<const char> m_token;
};

template <class F>
auto runOn(QThreadPool& pool, F&& work) -> PoolFuture<std::invoke_result_t<std::decay_t<F>&>>
{
    using Result = std::invoke_result_t<std::decay_t<F>&>;
    auto promise = std::make_shared<QPromise<Result>>();
    // Marks the hand-off back; alive until both sides let go of it.
    auto token = std::make_shared<const char>();
    PoolFuture<Result> future(promise->future(), token);
    promise->start();
    startOnPool(pool, [promise, token, work = std::forward<F>(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        handOffRelease(token.get());
        promise->finish();
    });
    return future;
}

template <class F>
auto runDetached(TaskPriority priority, F&& work)
{
    return runOn(workerPool(priority), std::forward<F>(work));
}

// Runs `work` with the value of `future`, once it has one, on the pool of
// `priority`: a stage after work that comes as a future (an image being
// decoded). Failures pass through as QFuture's continuations pass them.
template <class T, class F>
auto continueOnPool(QFuture<T> future, TaskPriority priority, F&& work)
{
    return future.then(&workerPool(priority), [priority, work = std::forward<F>(work)](T value) mutable {
        adoptPriority(priority);
        return work(std::move(value));
    });
}

// Lets go of `value` on a worker: freeing a library's worth of records
// would take the main thread a turn.
template <class T>
void releaseOnWorker(T value)
{
    startOnPool(workerPool(TaskPriority::utility),
                [held = std::make_shared<T>(std::move(value))]() mutable { held.reset(); });
}

} // namespace pq::platform
