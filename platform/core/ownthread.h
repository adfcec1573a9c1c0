// A thread of its own, for the little that must not wait behind the pools:
// a watchdog that fires while every worker is stuck, or a tool that gives
// one job every core at once. Everything else runs on the pools
// (executors.h, latestwork.h, forkedwork.h). Joined when destroyed.
//
//     platform::OwnThread watch([this] { waitOrExpire(); });
//
// Threads: made, joined and destroyed by one thread.
#pragma once

#include <functional>
#include <thread>

namespace pq::platform {

class OwnThread {
public:
    OwnThread() = default;
    explicit OwnThread(std::function<void()> work) : m_thread(std::move(work)) {}
    OwnThread(OwnThread&&) noexcept = default;
    OwnThread& operator=(OwnThread&& other) noexcept
    {
        join();
        m_thread = std::move(other.m_thread);
        return *this;
    }
    ~OwnThread() { join(); }

    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

} // namespace pq::platform
