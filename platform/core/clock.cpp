#include "platform/core/clock.h"

#include <coroutine>
#include <optional>
#include <utility>

#include "platform/core/systemclock.h"

namespace pq::platform {

namespace {

// Where a sleep's timer and a stop request meet; shared with both so that
// neither can outlive it.
struct SleepState {
    std::coroutine_handle<> waiting;
    std::optional<bool> completed;

    void finish(bool value)
    {
        if (completed)
            return;
        completed = value;
        if (waiting)
            std::exchange(waiting, {}).resume();
    }
};

// Resumes the sleeping task directly from the timer's signal, so that a
// manual clock's advance() runs the rest of the task before it returns.
struct SleepAwaiter {
    SleepState& state;

    bool await_ready() const noexcept { return state.completed.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state.waiting = handle; }
    bool await_resume() const noexcept { return *state.completed; }
};

} // namespace

double Clock::wallSecondsSince1970() const
{
    return std::chrono::duration<double>(wallNow().time_since_epoch()).count();
}

QCoro::Task<bool> Clock::sleep(Duration duration, std::stop_token stop)
{
    if (stop.stop_requested())
        co_return false;
    auto state = std::make_shared<SleepState>();
    // Deleted later, not here: the task resumes inside the timer's signal.
    ClockTimer* const timer = createTimer().release();
    timer->setSingleShot(true);
    QObject::connect(timer, &ClockTimer::timeout, timer, [state] { state->finish(true); });
    bool completed = false;
    {
        // May run on any thread: it only posts to the timer, whose pending
        // calls die with it; unregistered before the timer goes.
        std::stop_callback onStop(stop, [timer, state] {
            QMetaObject::invokeMethod(timer, [state] { state->finish(false); }, Qt::QueuedConnection);
        });
        timer->start(duration);
        completed = co_await SleepAwaiter{*state};
    }
    timer->stop();
    timer->deleteLater();
    co_return completed;
}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace pq::platform
