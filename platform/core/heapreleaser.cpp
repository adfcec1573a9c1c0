#include "platform/core/heapreleaser.h"

#include <algorithm>

#include <QPointer>

#include "platform/core/executors.h"
#include "platform/core/heaparenas.h"
#include "platform/core/mainthread.h"

namespace pq::platform {

HeapReleaser::HeapReleaser(std::size_t threshold, QObject* parent)
    : QObject(parent)
    , m_threshold(threshold)
{
    m_thread.setMaxThreadCount(1);
    registerPoolForExit(m_thread);
    m_timer.setInterval(1000);
    // A coarse timer: the wake-ups may gather with others'.
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &HeapReleaser::lookOnItsThread);
    m_timer.start();
}

HeapReleaser::~HeapReleaser()
{
    m_thread.waitForDone();
    unregisterPoolForExit(m_thread);
}

bool HeapReleaser::worthIt(State& state, std::size_t free, std::size_t threshold)
{
    const std::size_t baseline = std::min(state.baseline.load(), free);
    if (free - baseline <= threshold) {
        state.baseline = baseline;
        return false;
    }
    state.baseline = free;
    return true;
}

bool HeapReleaser::releaseIfWorthIt()
{
    if (m_state->running.exchange(true))
        return false;
    if (!worthIt(*m_state, freeHeapBytes(), m_threshold)) {
        m_state->running = false;
        return false;
    }
    startOnPool(m_thread, [state = m_state, self = QPointer(this)] {
        releaseFreedHeap();
        state->running = false;
        postToMainThread([self] {
            if (self)
                Q_EMIT self->released();
        });
    });
    return true;
}

void HeapReleaser::lookOnItsThread()
{
    if (m_state->running.exchange(true))
        return;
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
