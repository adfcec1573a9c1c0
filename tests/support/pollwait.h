// Waiting, without an event loop, for what another thread does: polls the
// condition until it holds or a generous limit passes (the limit only keeps
// a broken component from hanging the run; it is not a time requirement).
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace pq::test {

inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace pq::test
