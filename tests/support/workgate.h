// Work that waits until the test lets it go, so that the test decides what
// happens while it runs on a worker.
#pragma once

#include <atomic>
#include <thread>

namespace pq::test {

struct WorkGate {
    std::atomic<bool> open = false;
    std::atomic<bool> entered = false;
    void pass()
    {
        entered = true;
        while (!open)
            std::this_thread::yield();
    }
};

} // namespace pq::test
