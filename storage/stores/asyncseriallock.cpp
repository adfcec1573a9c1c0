#include "storage/stores/asyncseriallock.h"

namespace pq::storage {

bool AsyncSerialLock::Awaiter::await_ready() const noexcept
{
    if (m_lock.m_locked)
        return false;
    m_lock.m_locked = true;
    return true;
}

void AsyncSerialLock::Awaiter::await_suspend(std::coroutine_handle<> waiting)
{
    m_lock.m_waiting.push_back(waiting);
}

void AsyncSerialLock::unlock()
{
    if (m_waiting.empty()) {
        m_locked = false;
        return;
    }
    // Handed over: the lock stays taken by the next in line.
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    next.resume();
}

} // namespace pq::storage
