// The one way a main-thread object hands work to a worker and takes the
// result back. The object holds a LatestWork beside what the result is for;
// start() runs the work on a pool and calls `done` with its result on the
// main thread, but only while the LatestWork lives and only for its latest
// request: a newer start(), drop() or the owner's end drops the older result
// unseen. No generation counter, no QPointer, no check of `this` in `done`:
//
//     class Rails : public QObject {
//         void follow(Pool pool)
//         {
//             m_scoping.start(TaskPriority::userInitiated,
//                 [pool] { return makeScope(*pool); },
//                 [this](std::shared_ptr<const Scope> scope) { m_controller->setScope(std::move(scope)); },
//                 "rails scope");
//         }
//         platform::LatestWork m_scoping;   // after what `done` uses
//     };
//
// The work takes values in and gives a value out; it may take a
// std::stop_token, which is triggered once its request is dropped, to give
// up early. A dropped result is let go of on a worker (a library's worth of
// rows would take the main thread a turn); an exception that leaves the work
// is logged and ends the request unanswered.
//
// Threads: the main thread (start, drop, the destructor; `done` runs there).
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "platform/core/worknames.h"

namespace pq::platform {

class LatestWork {
public:
    LatestWork() = default;
    ~LatestWork() { drop(); }
    LatestWork(const LatestWork&) = delete;
    LatestWork& operator=(const LatestWork&) = delete;

    // Drops the request in flight, if any, and starts this one.
    template <class Work, class Done>
    void start(TaskPriority priority, Work&& work, Done&& done, const char* what = "latest work");

    // Drops the request in flight: its `done` is never called.
    void drop()
    {
        if (m_current) {
            m_current->request_stop();
            m_current.reset();
        }
    }

    // A request was started and neither finished nor dropped.
    bool isBusy() const { return m_current != nullptr; }

private:
    template <class Work>
    static auto invoke(Work& work, const std::stop_token& stop)
    {
        if constexpr (std::is_invocable_v<Work&, std::stop_token>)
            return work(stop);
        else
            return work();
    }

    static void logFailure(const char* what, const std::exception_ptr& failure);

    // The latest request's; shared with its work and its hand-back.
    std::shared_ptr<std::stop_source> m_current;
};

template <class Work, class Done>
void LatestWork::start(TaskPriority priority, Work&& work, Done&& done, const char* what)
{
    checkMainThread("LatestWork::start");
    drop();
    auto request = std::make_shared<std::stop_source>();
    m_current = request;
    using Result = decltype(invoke(work, request->get_token()));
    // What travels back: the result, or a token of nothing for void work.
    using Carried = std::conditional_t<std::is_void_v<Result>, bool, Result>;
    // `this` is read on the main thread only, for a request not dropped:
    // m_current is still that request then (only the main thread replaces
    // it, and replacing or dropping stops it), so the LatestWork and its
    // owner are alive.
    startOnPool(workerPool(priority), [this, request, what, work = std::forward<Work>(work),
                                       done = std::forward<Done>(done)]() mutable {
        if (request->stop_requested())
            return;
        std::optional<Carried> result;
        try {
            if constexpr (std::is_void_v<Result>) {
                invoke(work, request->get_token());
                result.emplace(true);
            } else {
                result.emplace(invoke(work, request->get_token()));
            }
        } catch (...) {
            logFailure(what, std::current_exception());
        }
        // Late already: let go of it here, on the worker.
        if (request->stop_requested())
            return;
        postToMainThread([this, request, what, done = std::move(done), result = std::move(result)]() mutable {
            nameWork(what);
            // A dropped request never reaches its owner, which may be gone.
            if (request->stop_requested()) {
                if (result)
                    releaseOnWorker(std::move(*result));
                return;
            }
            m_current.reset();
            if (!result)
                return;
            if constexpr (std::is_void_v<Result>)
                done();
            else
                done(std::move(*result));
        });
    });
}

} // namespace pq::platform
