/*
 * Gives freed heap memory back to the system once it has grown enough since the last baseline.
 * Timer ticks look only after a quiet spell and do all the work on a one-thread pool, while
 * releaseIfWorthIt() measures on the caller's thread and hands over just the release. Both claim
 * the same running flag, so they never overlap.
 */
#include "platform/core/heapreleaser.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <time.h>

#include "platform/core/executors.h"
#include "platform/core/heaparenas.h"
#include "platform/core/mainthread.h"
#include "platform/core/userinput.h"

namespace pq::platform {

namespace {

std::chrono::nanoseconds clockNow(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

HeapReleaser::HeapReleaser(std::size_t threshold, QObject* parent, std::chrono::milliseconds interval)
    : QObject(parent)
    , m_threshold(threshold)
    , m_tickCpu(clockNow(CLOCK_THREAD_CPUTIME_ID))
    , m_tickAt(clockNow(CLOCK_MONOTONIC))
{
    m_thread.setMaxThreadCount(1);
    registerPoolForExit(m_thread);
    m_timer.setInterval(interval);
    // A coarse timer: the wake-ups may gather with others'.
    m_timer.setTimerType(interval >= std::chrono::seconds(1) ? Qt::VeryCoarseTimer : Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (wasQuiet())
            lookOnItsThread();
    });
    m_timer.start();
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

HeapReleaser::~HeapReleaser()
{
    m_thread.waitForDone();
    unregisterPoolForExit(m_thread);
}

bool HeapReleaser::worthIt(State& state, std::size_t free, std::size_t threshold)
{
    // With a threshold of 100 and a baseline of 50, 120 free bytes are left alone; a drop to 30
    // lowers the baseline to 30, and 140 then triggers a release. Taking the minimum also keeps
    // the unsigned subtraction from wrapping.
    const std::size_t baseline = std::min(state.baseline.load(), free);
    if (free - baseline <= threshold) {
        state.baseline = baseline;
        return false;
    }
    // Bytes still counted as free after a release do not trigger the next one; only further growth
    // does.
    state.baseline = free;
    return true;
}

bool HeapReleaser::releaseIfWorthIt()
{
    // The exchange tests and claims the flag in one step; each path from here must clear it again.
    if (m_state->running.exchange(true))
        return false;
    if (!worthIt(*m_state, freeHeapBytes(), m_threshold)) {
        m_state->running = false;
        return false;
    }
    startOnPool(m_thread, [state = m_state, self = QPointer(this)] {
        releaseFreedHeap();
        state->running = false;
        // The pointer is tested inside the posted call, since the releaser may be destroyed before
        // that runs.
        postToMainThread([self] {
            if (self)
                Q_EMIT self->released();
        });
    });
    return true;
}

bool HeapReleaser::eventFilter(QObject* watched, QEvent* event)
{
    if (isUserInput(event->type()))
        m_inputSinceTick = true;
    return QObject::eventFilter(watched, event);
}

bool HeapReleaser::wasQuiet()
{
    const std::chrono::nanoseconds cpu = clockNow(CLOCK_THREAD_CPUTIME_ID);
    const std::chrono::nanoseconds at = clockNow(CLOCK_MONOTONIC);
    // Quiet means no input and under a tenth of the elapsed time spent computing: less than 1 s of
    // CPU over 10 s. The CPU clock belongs to the calling thread, so both readings must come from
    // the same one.
    const bool quiet = !m_inputSinceTick && (cpu - m_tickCpu) * 10 < at - m_tickAt;
    m_tickCpu = cpu;
    m_tickAt = at;
    m_inputSinceTick = false;
    return quiet;
}

void HeapReleaser::lookOnItsThread()
{
    if (m_state->running.exchange(true))
        return;
    // State and threshold are captured by themselves, so the worker reads no member of the
    // releaser.
    startOnPool(m_thread, [state = m_state, threshold = m_threshold, self = QPointer(this)] {
        const bool release = worthIt(*state, freeHeapBytes(), threshold);
        if (release)
            releaseFreedHeap();
        state->running = false;
        if (release) {
            postToMainThread([self] {
                if (self)
                    Q_EMIT self->released();
            });
        }
    });
}

} // namespace pq::platform
