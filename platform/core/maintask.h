// Tasks of the main thread. A QCoro task runs its body as soon as it is
// called, up to its first suspension; startOnMainThread() posts the call
// instead, so the body begins from the event loop once the caller's own code
// has returned, and the caller gets a handle by which it can cancel it:
//
//     m_scanTask = startOnMainThread([weak](std::stop_token stop) -> QCoro::Task<> { ... });
//     ...
//     if (!co_await yieldMainThread(stop)) co_return;   // let the window draw
//
// Threads: start, cancel and the yields belong to the main thread; a handle
// may be cancelled and queried from any thread.
#pragma once

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>
#include <stop_token>

#include <qcoro/qcorotask.h>

namespace pq::platform {

// A started task as its owner sees it. Copies refer to the same task; a
// default handle refers to none.
class TaskHandle {
public:
    TaskHandle() = default;

    // Asks the task to stop. A task whose body has not begun never begins;
    // a running one sees the request at its next yield, sleep or check.
    void cancel() const;
    bool isCancelled() const;
    // The body has returned (or was never begun because of a cancel).
    bool isFinished() const;
    bool isValid() const { return m_state != nullptr; }

    struct State {
        std::stop_source stop;
        std::atomic<bool> finished{false};
    };

private:
    friend TaskHandle startOnMainThread(std::function<QCoro::Task<>(std::stop_token)>, const char*);
    explicit TaskHandle(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    std::shared_ptr<State> m_state;
};

// Calls `body` with the task's stop token from the main thread's event loop,
// later (also when called on the main thread), and keeps the task it returns
// and the callable itself alive until the task ends. An exception that
// leaves the body is logged under `what`.
TaskHandle startOnMainThread(std::function<QCoro::Task<>(std::stop_token)> body, const char* what = "task");

// Continues the awaiting task on the main thread after the events already
// queued there, in the order the yields were made. Gives false when the stop
// token was triggered by the time it continues.
class MainThreadYield {
public:
    explicit MainThreadYield(std::stop_token stop) : m_stop(std::move(stop)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const;
    bool await_resume() const noexcept { return !m_stop.stop_requested(); }

private:
    std::stop_token m_stop;
};

inline MainThreadYield yieldMainThread(std::stop_token stop = {})
{
    return MainThreadYield(std::move(stop));
}

} // namespace pq::platform
