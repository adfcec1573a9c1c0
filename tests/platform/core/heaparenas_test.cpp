#include "platform/core/heaparenas.h"

#include <cstdio>
#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <QThread>
#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
// The heaps glibc has made so far, from its own report.
[[maybe_unused]] int heapCount()
{
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    malloc_info(0, out);
    std::fclose(out);
    const std::string report(text, size);
    std::free(text);
    int heaps = 0;
    for (std::size_t at = report.find("<heap nr="); at != std::string::npos; at = report.find("<heap nr=", at + 1))
        ++heaps;
    return heaps;
}
#endif

TEST(HeapArenas, ManyThreadsAllocatingAtOnceShareAtMostOneHeapPerCore)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "glibc's allocator only";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#else
    // Heaps the binary's other tests made before the limit (their pools'
    // threads) stay; the limit only keeps more from being made.
    const int before = heapCount();
    pq::platform::limitHeapArenas();
    const int cores = std::max(2, QThread::idealThreadCount());
    // Every thread allocates while all the others hold theirs, so each one
    // that may have a heap of its own gets one.
    const int threads = 4 * cores + 4;
    std::latch allocated(threads);
    std::latch release(1);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&] {
            void* block = std::malloc(64 * 1024);
            allocated.count_down();
            release.wait();
            std::free(block);
        });
    allocated.wait();
    const int heaps = heapCount();
    release.count_down();
    for (auto& worker : workers)
        worker.join();
    EXPECT_LE(heaps, std::max(cores, before));
#endif
}

} // namespace
