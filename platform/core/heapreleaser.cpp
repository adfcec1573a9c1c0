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
    connect(&m_timer, &QTimer::timeout, this, &HeapReleaser::releaseIfWorthIt);
    m_timer.start();
}

HeapReleaser::~HeapReleaser()
{
    m_thread.waitForDone();
    unregisterPoolForExit(m_thread);
}

bool HeapReleaser::releaseIfWorthIt()
{
    const std::size_t free = freeHeapBytes();
    m_baseline = std::min(m_baseline, free);
    if (m_running->load() || free - m_baseline <= m_threshold)
        return false;
    m_running->store(true);
    m_baseline = free;
    startOnPool(m_thread, [running = m_running, self = QPointer(this)] {
        releaseFreedHeap();
        running->store(false);
        postToMainThread([self] {
            if (self)
                Q_EMIT self->released();
        });
    });
    return true;
}

} // namespace pq::platform
