#include "platform/core/heapreleaser.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

#include <gtest/gtest.h>

#include "platform/core/heaparenas.h"
#include "support/qtwait.h"

namespace {

#if defined(__GLIBC__)
// Resident bytes of this process.
[[maybe_unused]] std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * std::size_t(sysconf(_SC_PAGESIZE));
}
#endif

#if defined(__GLIBC__)
// 64 MB in blocks the heap serves itself, touched so they were resident, then
// freed; a block kept at the end holds the heap's top, as live data does.
// Gives that block.
[[maybe_unused]] void* freeInTheMiddleOfAHeap()
{
    std::vector<void*> blocks;
    std::thread([&] {
        for (int i = 0; i < 1024; ++i) {
            auto* block = static_cast<char*>(std::malloc(64 * 1024));
            for (int at = 0; at < 64 * 1024; at += 4096)
                block[at] = 1;
            blocks.push_back(block);
        }
        blocks.push_back(std::malloc(64 * 1024));
    }).join();
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i)
        std::free(blocks[i]);
    return blocks.back();
}

// The calling thread's time on the CPU.
[[maybe_unused]] std::chrono::nanoseconds threadCpu()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}
#endif

TEST(HeapReleaser, GivesBackWhatAThreadFreedInTheMiddleOfItsHeapOnlyPastTheThreshold)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "glibc's allocator only";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#else
    void* const kept = freeInTheMiddleOfAHeap();
    ASSERT_GT(pq::platform::freeHeapBytes(), std::size_t(48) << 20);

    // Under the threshold nothing starts.
    pq::platform::HeapReleaser patient(std::size_t(1) << 40);
    EXPECT_FALSE(patient.releaseIfWorthIt());

    const std::size_t before = residentBytes();
    pq::platform::HeapReleaser releaser(std::size_t(32) << 20);
    bool released = false;
    QObject::connect(&releaser, &pq::platform::HeapReleaser::released, [&] { released = true; });
    ASSERT_TRUE(releaser.releaseIfWorthIt());
    // One at a time.
    EXPECT_FALSE(releaser.releaseIfWorthIt());
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return released; }));
    EXPECT_LT(residentBytes() + (std::size_t(40) << 20), before);
    // Given back once: the same free memory starts no second release.
    EXPECT_FALSE(releaser.releaseIfWorthIt());
    std::free(kept);
#endif
}

TEST(HeapReleaser, LooksOnlyAfterAnIntervalInWhichTheWindowThreadWasQuiet)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "glibc's allocator only";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#else
    using namespace std::chrono_literals;
    void* const kept = freeInTheMiddleOfAHeap();
    const std::size_t before = residentBytes();
    pq::platform::HeapReleaser releaser(std::size_t(32) << 20, nullptr, 50ms);
    bool released = false;
    QObject::connect(&releaser, &pq::platform::HeapReleaser::released, [&] { released = true; });

    // Working: on the CPU nearly all the time, the timer's turns between.
    for (int slice = 0; slice < 40; ++slice) {
        const auto until = threadCpu() + 10ms;
        while (threadCpu() < until) {
        }
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(released) << "released while the thread worked";

    // Idle but for the user's keys and pointer.
    QObject window;
    for (int slice = 0; slice < 40; ++slice) {
        QEvent input(slice % 2 ? QEvent::KeyPress : QEvent::MouseMove);
        QCoreApplication::sendEvent(&window, &input);
        QThread::msleep(10);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(released) << "released while the user was at the window";

    // Quiet: waits for events rather than spinning for them.
    QDeadlineTimer limit(30s);
    while (!released && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_TRUE(released);
    EXPECT_LT(residentBytes() + (std::size_t(40) << 20), before);
    std::free(kept);
#endif
}

} // namespace
