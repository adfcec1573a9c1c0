/*
 * Starts coroutines from a posted event and lets their handles cancel and query them through one
 * shared State. The event and the continuations hold that State too, so a task runs on when its
 * handles are gone.
 */
#include "platform/core/maintask.h"

#include <exception>
#include <string>

#include <QtDebug>

#include "platform/core/mainthread.h"
#include "platform/core/worknames.h"

namespace pq::platform {

void TaskHandle::cancel() const
{
    if (m_state)
        m_state->stop.request_stop();
}

bool TaskHandle::isCancelled() const
{
    return m_state && m_state->stop.stop_requested();
}

// True after a failure as well, so it says nothing about success.
bool TaskHandle::isFinished() const
{
    return m_state && m_state->finished.load();
}

TaskHandle startOnMainThread(std::function<QCoro::Task<>(std::stop_token)> body, const char* what)
{
    auto state = std::make_shared<TaskHandle::State>();
    // Shared with the continuation: a lambda coroutine reads its captures
    // through the callable, which must outlive every suspension of the task.
    auto callable = std::make_shared<std::function<QCoro::Task<>(std::stop_token)>>(std::move(body));
    postToMainThread([state, callable, what = std::string(what), name = internedWorkName(what)] {
        nameWork(name);
        if (state->stop.stop_requested()) {
            state->finished = true;
            return;
        }
        QCoro::Task<> task = (*callable)(state->stop.get_token());
        // The local task goes when this event ends, but a suspended body runs on; whichever
        // continuation fires marks it finished.
        task.then([state, callable] { state->finished = true; },
                  [state, callable, what](const std::exception& e) {
                      qWarning("%s failed: %s", what.c_str(), e.what());
                      state->finished = true;
                  });
    });
    return TaskHandle(std::move(state));
}

void MainThreadYield::await_suspend(std::coroutine_handle<> handle) const
{
    // A stopped task is resumed as well: await_resume() then gives false, and the body can return
    // normally.
    postToMainThread([handle] { handle.resume(); });
}

} // namespace pq::platform
