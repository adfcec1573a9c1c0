/*
 * Hands out indices from one shared counter to pool helpers and to the joining thread, recording
 * each outcome under a mutex. Helpers share ownership of the State, so one that begins after the
 * ForkedWork is gone still finds a valid counter, already past the end.
 */
#include "platform/core/forkedwork.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <utility>

#include <QThreadPool>

#include "platform/core/executors.h"

namespace pq::platform {

struct ForkedWork::State {
    std::function<void(std::size_t)> work;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};

    std::mutex mutex;
    std::condition_variable allDone;
    std::size_t done = 0;
    std::size_t failedIndex = std::numeric_limits<std::size_t>::max();
    std::exception_ptr failure;

    // Takes indices until none is left. A helper that begins after the
    // join finds none and never touches `work`.
    void takeIndices()
    {
        for (;;) {
            // Relaxed order is enough: the counter only has to give each index out once, and
            // results are published through the mutex.
            const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count)
                return;
            std::exception_ptr thrown;
            try {
                work(index);
            } catch (...) {
                thrown = std::current_exception();
            }
            std::lock_guard lock(mutex);
            // If index 5 fails first and 2 later, 2 replaces it; a failure of 7 is then ignored.
            if (thrown && index < failedIndex) {
                failedIndex = index;
                failure = thrown;
            }
            // Failed indices count too, or join() would wait forever after an exception.
            if (++done == count)
                allDone.notify_all();
        }
    }
};

ForkedWork::ForkedWork(QThreadPool& pool, std::size_t count, std::function<void(std::size_t)> work, int threads)
    : m_state(std::make_shared<State>())
{
    m_state->work = std::move(work);
    m_state->count = count;
    const int most = threads > 0 ? std::min(threads, pool.maxThreadCount()) : pool.maxThreadCount();
    // Three items on a pool of eight threads start three helpers. A count of zero starts none, and
    // join() then returns without waiting.
    const std::size_t helpers = std::min<std::size_t>(count, std::size_t(std::max(1, most)));
    for (std::size_t i = 0; i < helpers; ++i)
        startOnPool(pool, [state = m_state] { state->takeIndices(); });
}

ForkedWork::~ForkedWork()
{
    try {
        join();
    } catch (...) {
    }
}

void ForkedWork::join()
{
    if (m_joined)
        return;
    // Set before anything can throw, so the destructor does not join again after a join that
    // failed.
    m_joined = true;
    m_state->takeIndices();
    std::unique_lock lock(m_state->mutex);
    m_state->allDone.wait(lock, [this] { return m_state->done == m_state->count; });
    // Every index ran: what `work` holds (references into the caller's
    // frame among them) goes here, not on a helper that begins later.
    m_state->work = nullptr;
    // Cleared as it is thrown, so a late helper holding the State does not keep the exception
    // alive.
    if (m_state->failure)
        std::rethrow_exception(std::exchange(m_state->failure, nullptr));
}

} // namespace pq::platform
