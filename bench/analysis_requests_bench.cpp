// Cost of the six vision requests and of a whole analysis on one 512-pixel
// image, on one thread (the OpenCV service runs OpenCV single-threaded).
//
// The image is the portrait fixture grown to 512 × 384, or any binary PPM
// named by PQ_BENCH_IMAGE (convert a photo of your own at 512 pixels to
// measure on it). Two copies that differ in one pixel alternate between
// iterations, so that what a thread remembers of its last image (the working
// image, its tone and utility cues, the face detections) is never reused
// across iterations; within one analysis the requests share it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "kit/analyzer.h"
#include "platform/vision/featureprint.h"
#include "platform/vision/opencvvisionservice.h"
#include "platform/vision/support/analysisimages.h"

namespace {

using pq::vision::Bitmap;
using pq::vision::test::facePhoto;
using pq::vision::test::readPpm;

// Bilinear resampling, so the grown fixture keeps smooth edges.
Bitmap resized(const Bitmap& source, int width, int height)
{
    Bitmap out{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3), std::nullopt};
    for (int y = 0; y < height; ++y) {
        const double sy = std::max(0.0, (y + 0.5) * source.height / height - 0.5);
        const int y0 = std::min(int(sy), source.height - 1), y1 = std::min(y0 + 1, source.height - 1);
        const double fy = sy - y0;
        for (int x = 0; x < width; ++x) {
            const double sx = std::max(0.0, (x + 0.5) * source.width / width - 0.5);
            const int x0 = std::min(int(sx), source.width - 1), x1 = std::min(x0 + 1, source.width - 1);
            const double fx = sx - x0;
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int px, int py) { return double(source.rgb[(std::size_t(py) * source.width + px) * 3 + c]); };
                const double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
                out.rgb[(std::size_t(y) * width + x) * 3 + c] = std::uint8_t(v + 0.5);
            }
        }
    }
    return out;
}

const Bitmap& image(std::size_t which)
{
    static const std::array<Bitmap, 2> pair = [] {
        Bitmap a;
        if (const char* path = std::getenv("PQ_BENCH_IMAGE")) {
            a = readPpm(path);
        } else {
            a = resized(facePhoto(), 512, 384);
        }
        Bitmap b = a;
        b.rgb[0] ^= 1;
        return std::array<Bitmap, 2>{a, b};
    }();
    return pair[which & 1];
}

const pq::vision::VisionService& service()
{
    return *pq::vision::openCvVisionService();
}

template <class Request>
void runRequest(benchmark::State& state, Request request)
{
    request(image(1)); // loads the thread's models outside the timing
    std::size_t i = 0;
    for (auto _ : state) {
        auto result = request(image(i++));
        if (result.error)
            state.SkipWithError(result.error->c_str());
        benchmark::DoNotOptimize(result);
    }
}

void BM_FeaturePrint(benchmark::State& state)
{
    runRequest(state, [](const Bitmap& b) { return service().generateFeaturePrint(b); });
}
void BM_Aesthetics(benchmark::State& state)
{
    runRequest(state, [](const Bitmap& b) { return service().calculateAestheticsScores(b); });
}
void BM_Saliency(benchmark::State& state)
{
    runRequest(state, [](const Bitmap& b) { return service().generateAttentionSaliency(b); });
}
void BM_FaceRectangles(benchmark::State& state)
{
    runRequest(state, [](const Bitmap& b) { return service().detectFaceRectangles(b); });
}
void BM_FaceCaptureQuality(benchmark::State& state)
{
    runRequest(state, [](const Bitmap& b) { return service().detectFaceCaptureQuality(b); });
}
// Classification finds faces itself; measured cold like the face requests.
void BM_Classification(benchmark::State& state)
{
    runRequest(state, [](const Bitmap& b) { return service().classifyImage(b); });
}
// What a face request costs when another request already found the faces of
// the same image on this thread.
void BM_FaceCaptureQualityAfterRectangles(benchmark::State& state)
{
    service().detectFaceRectangles(image(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(service().detectFaceCaptureQuality(image(0)));
}

void BM_AnalyzeNewPhoto(benchmark::State& state)
{
    const pq::kit::PelloquintarAnalyzer analyzer;
    benchmark::DoNotOptimize(analyzer.analyze(image(1), nullptr));
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(analyzer.analyze(image(i++), nullptr));
}

// An upgrade of a record that already has its faces: one request fewer.
void BM_AnalyzeUpgrade(benchmark::State& state)
{
    const pq::kit::PelloquintarAnalyzer analyzer;
    const pq::kit::ImageInfo existing = analyzer.analyze(image(1), nullptr);
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(analyzer.analyze(image(i++), &existing));
}

} // namespace

BENCHMARK(BM_FeaturePrint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aesthetics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Saliency)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceRectangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceCaptureQuality)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Classification)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceCaptureQualityAfterRectangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzeNewPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzeUpgrade)->Unit(benchmark::kMillisecond);
