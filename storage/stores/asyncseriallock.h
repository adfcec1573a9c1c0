// Lets the operations of a store run one at a time, in call order, although
// each of them waits for files, the monitor or a sleep in between: an
// operation awaits lock() and holds the guard until it ends.
//
// Threads: one thread (the store's owner); not a cross-thread mutex.
#pragma once

#include <coroutine>
#include <deque>
#include <utility>

namespace pq::storage {

class AsyncSerialLock {
public:
    class Guard {
    public:
        explicit Guard(AsyncSerialLock* lock) : m_lock(lock) {}
        Guard(Guard&& other) noexcept : m_lock(std::exchange(other.m_lock, nullptr)) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard()
        {
            if (m_lock)
                m_lock->unlock();
        }

    private:
        AsyncSerialLock* m_lock;
    };

    class Awaiter {
    public:
        explicit Awaiter(AsyncSerialLock& lock) : m_lock(lock) {}
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiting);
        Guard await_resume() const noexcept { return Guard(&m_lock); }

    private:
        AsyncSerialLock& m_lock;
    };

    AsyncSerialLock() = default;
    AsyncSerialLock(const AsyncSerialLock&) = delete;
    AsyncSerialLock& operator=(const AsyncSerialLock&) = delete;

    // co_await lock() gives the guard once every earlier holder is done.
    Awaiter lock() { return Awaiter(*this); }
    bool isLocked() const { return m_locked; }

private:
    friend class Guard;
    friend class Awaiter;
    void unlock();

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

} // namespace pq::storage
