/*
 * Reads, decodes and analyses one photo, turning exceptions into a message in the result, and
 * spreads indexed work over threads. The threads share one atomic counter and take the next index
 * whenever they are free, so slow photos don't hold up a fixed share of the others.
 */
#include "tools/cli/photoanalysis.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include <QThread>

#include "platform/core/ownthread.h"
#include "platform/imageio/imagedecoder.h"
#include "platform/imageio/imageioerror.h"
#include "platform/imageio/libraries.h"

namespace pq::cli {

AnalysedPhoto analysePhoto(const kit::PelloquintarAnalyzer& analyzer, const std::filesystem::path& file)
{
    AnalysedPhoto photo;
    try {
        // Stored before decoding, so the properties are still in the result when decoding or
        // analysis fails.
        photo.properties = imageio::readImageProperties(file);
        const auto bitmap = imageio::decodeImage(file, kAnalysisPixelSize, *photo.properties);
        photo.info = analyzer.analyze(bitmap, nullptr);
    } catch (const imageio::ImageIoException& error) {
        photo.error = error.what();
    } catch (const std::exception& error) {
        photo.error = error.what();
    }
    return photo;
}

namespace {

// The cores this process may run on (taskset, a container's cpuset), not the
// machine's: more threads than that only take turns and each grows its own heap.
std::size_t usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call can fail, for instance where the kernel's mask is larger than cpu_set_t; Qt's count
    // then serves, raised to at least 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return std::size_t(CPU_COUNT(&set));
    return std::size_t(std::max(1, QThread::idealThreadCount()));
}

} // namespace

void forEachOnAllCores(std::size_t count, const std::function<void(std::size_t)>& work)
{
    const std::size_t cores = usableCores();
    // A count of 0 starts no threads and returns at once.
    const std::size_t threadCount = std::min(cores, count);
    std::atomic<std::size_t> next{0};
    std::vector<platform::OwnThread> threads;
    threads.reserve(threadCount);
    for (std::size_t t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            // The increment returns the old value, so no index is handed out twice. Each thread
            // stops at its first index past the end: with 3 items and 2 threads the counter
            // finishes at 5.
            for (std::size_t i = next++; i < count; i = next++)
                work(i);
            imageio::releaseThreadResources();
        });
    }
    // The threads use the counter, the count and the work by reference, so they must end before
    // this frame does.
    for (auto& thread : threads)
        thread.join();
}

} // namespace pq::cli
