// The main thread: where the models, sources and stores live. Work done
// elsewhere comes back here before it touches them:
//
//     co_await resumeOnMainThread();   // in a task that runs elsewhere
//     postToMainThread([=] { ... });   // from plain code on any thread
//
// Both need the QCoreApplication to exist.
#pragma once

#include <coroutine>
#include <functional>

#include <qcoro/qcorotask.h>

namespace pq::platform {

bool isMainThread();

// At the door of an object that lives on the main thread: a call from any
// other thread is a fault of the caller. It ends the process where
// assertions are on or a program asked for it (the tests' entries do), so
// that a test fails on it; elsewhere it is logged, once for each `where`.
// Without an application object there is no main thread to hold to.
//
//     void Store::rate(...) { platform::checkMainThread("Store::rate"); ... }
void checkMainThread(const char* where);
// Whether checkMainThread() ends the process; call before other threads run.
void setMainThreadChecksFatal(bool fatal);

// Runs the function on the main thread's event loop, later, also when
// called there.
void postToMainThread(std::function<void()> work);

class MainThreadAwaiter {
public:
    bool await_ready() const noexcept { return isMainThread(); }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}
};

// Continues the awaiting task on the main thread; no suspension when it
// already runs there.
inline MainThreadAwaiter resumeOnMainThread()
{
    return {};
}

// Keeps a started task running after the caller lets go of it, and logs an
// exception that nobody would otherwise see.
void spawn(QCoro::Task<> task, const char* what = "task");

} // namespace pq::platform
