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
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

namespace pq::platform {

enum class TaskPriority {
    utility,
    userInitiated,
};

// The pool of a priority, made on first use.
QThreadPool& workerPool(TaskPriority priority);

// Waits until both pools are idle. Call before the objects their work uses
// are destroyed (at the latest when the application quits).
void waitForWorkerPools();

template <class F>
auto runOn(QThreadPool& pool, F&& work) -> QFuture<std::invoke_result_t<std::decay_t<F>&>>
{
    using Result = std::invoke_result_t<std::decay_t<F>&>;
    auto promise = std::make_shared<QPromise<Result>>();
    // Shared so that move-only work fits QThreadPool's copyable callable.
    auto task = std::make_shared<std::decay_t<F>>(std::forward<F>(work));
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, task]() {
        try {
            if constexpr (std::is_void_v<Result>)
                (*task)();
            else
                promise->addResult((*task)());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

template <class F>
auto runDetached(TaskPriority priority, F&& work)
{
    return runOn(workerPool(priority), std::forward<F>(work));
}

} // namespace pq::platform
