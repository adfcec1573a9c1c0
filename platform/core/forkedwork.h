// Work forked from the calling thread onto a pool and joined by it: `work(i)`
// runs for each i in [0, count) on threads of the pool while the caller goes
// on, and join() waits for them. What the pool has not begun by then the
// joiner runs itself, so a worker of the same pool may fork and join (a
// folder walk forks its subfolders from a worker) without waiting on a
// queue its own thread holds up.
//
//     ForkedWork encoding(workerPool(TaskPriority::userInitiated), items.size(),
//                         [&items](std::size_t i) { items[i].text = encode(*items[i].info); });
//     encoding.join();   // rethrows the failure of the lowest index
//
// Threads: made, joined and destroyed on one thread; `work` runs on any.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

class QThreadPool;

namespace pq::platform {

class ForkedWork {
public:
    // Up to `threads` of the pool take part (at most the pool's own count).
    ForkedWork(QThreadPool& pool, std::size_t count, std::function<void(std::size_t)> work, int threads = 0);
    // Joins, dropping a failure nobody asked for.
    ~ForkedWork();
    ForkedWork(const ForkedWork&) = delete;
    ForkedWork& operator=(const ForkedWork&) = delete;

    // Returns once every index ran; rethrows the exception of the lowest
    // index that threw. Joining again returns at once.
    void join();

    struct State;

private:
    std::shared_ptr<State> m_state;
    bool m_joined = false;
};

} // namespace pq::platform
