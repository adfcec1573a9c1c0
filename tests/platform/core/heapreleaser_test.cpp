#include "platform/core/heapreleaser.h"

#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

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

TEST(HeapReleaser, GivesBackWhatAThreadFreedInTheMiddleOfItsHeapOnlyPastTheThreshold)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "glibc's allocator only";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#else
    // 64 MB in blocks the heap serves itself, touched so they are resident;
    // a block kept at the end holds the heap's top, as live data does.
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
    std::free(blocks.back());
#endif
}

} // namespace
