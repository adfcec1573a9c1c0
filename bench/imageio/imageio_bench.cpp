// Throughput of the analysis of 12-megapixel JPEGs on one thread: property
// read, decode to the 512-pixel analysis size, each of the six vision
// requests on the decoded image, and a whole photo (decode and analyzer).
//
// The photos are made once in a temporary folder: real photographs from the
// machine's wallpaper packages (/usr/share/backgrounds, /usr/share/wallpapers)
// scaled to 4000 x 3000 with a little sensor-like grain, or, without those,
// a synthesised textured picture. The first line of output says which.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <vips/vips8>

#include "bench/support/twelvemegapixelphotos.h"
#include "kit/analyzer.h"
#include "platform/imageio/imagedecoder.h"
#include "platform/imageio/imageproperties.h"
#include "platform/vision/vision.h"

namespace fs = std::filesystem;
using vips::VImage;

namespace {

using namespace pq::bench;

constexpr int kPhotoCount = 4;
constexpr int kAnalysisSize = 512;

VImage synthesisedPhoto(int seed)
{
    // Smooth gradients with textured regions: what an outdoor scene compresses like.
    VImage xy = VImage::xyz(kWidth, kHeight);
    VImage sky = xy[1] * (180.0 / kHeight) + 40.0;
    VImage texture = VImage::gaussnoise(kWidth, kHeight, VImage::option()->set("sigma", 30.0)->set("mean", 0.0)->set("seed", seed))
                         .gaussblur(2.0);
    VImage ground = (xy[1] > kHeight * 0.55).ifthenelse(texture + 90.0, sky);
    VImage picture = ground.bandjoin({ground * 0.9 + 10.0 * seed, ground * 0.7 + 30.0});
    return picture.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

const TwelveMegapixelPhotos& photos()
{
    static const TwelveMegapixelPhotos instance(
        fs::temp_directory_path() / "pq-imageio-bench", kPhotoCount,
        [](int i, const std::vector<fs::path>& wallpapers) {
            return wallpapers.empty()
                       ? synthesisedPhoto(i)
                       : twelveMegapixels(TwelveMegapixelPhotos::wallpaper(wallpapers, i, kPhotoCount));
        });
    return instance;
}

void BM_ReadProperties(benchmark::State& state)
{
    const auto& files = photos().files;
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(pq::imageio::readImageProperties(files[i++ % files.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadProperties)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Decode alone (property read included), to the analysis size and to others
// for comparison. libvips decodes on one worker thread while the caller
// waits, so the process CPU time is the cost on one core.
void BM_Decode(benchmark::State& state)
{
    const auto& files = photos().files;
    const int size = int(state.range(0));
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(pq::imageio::decodeImage(files[i++ % files.size()], size));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Decode)->Arg(256)->Arg(512)->Arg(1024)->Arg(kWidth)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The photos decoded once, for the requests alone.
const std::vector<pq::vision::Bitmap>& analysisImages()
{
    static const std::vector<pq::vision::Bitmap> images = [] {
        std::vector<pq::vision::Bitmap> decoded;
        for (const auto& file : photos().files)
            decoded.push_back(pq::imageio::decodeImage(file, kAnalysisSize));
        return decoded;
    }();
    return images;
}

template <class Request>
void runRequest(benchmark::State& state, Request request)
{
    const auto service = pq::vision::openCvVisionService();
    const auto& images = analysisImages();
    request(*service, images.front()); // per-thread models load outside the timing
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(request(*service, images[i++ % images.size()]));
    state.SetItemsProcessed(state.iterations());
}

void BM_FeaturePrint(benchmark::State& state)
{
    runRequest(state, [](const auto& s, const auto& image) { return s.generateFeaturePrint(image); });
}
void BM_Aesthetics(benchmark::State& state)
{
    runRequest(state, [](const auto& s, const auto& image) { return s.calculateAestheticsScores(image); });
}
void BM_Saliency(benchmark::State& state)
{
    runRequest(state, [](const auto& s, const auto& image) { return s.generateAttentionSaliency(image); });
}
void BM_FaceRectangles(benchmark::State& state)
{
    runRequest(state, [](const auto& s, const auto& image) { return s.detectFaceRectangles(image); });
}
void BM_FaceCaptureQuality(benchmark::State& state)
{
    runRequest(state, [](const auto& s, const auto& image) { return s.detectFaceCaptureQuality(image); });
}
void BM_Classification(benchmark::State& state)
{
    runRequest(state, [](const auto& s, const auto& image) { return s.classifyImage(image); });
}
BENCHMARK(BM_FeaturePrint)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aesthetics)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Saliency)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceRectangles)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceCaptureQuality)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Classification)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The analyzer on an image decoded before: the six requests and the merge.
void BM_AnalyzeDecoded(benchmark::State& state)
{
    const pq::kit::PelloquintarAnalyzer analyzer;
    const auto& images = analysisImages();
    benchmark::DoNotOptimize(analyzer.analyze(images.front(), nullptr));
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(analyzer.analyze(images[i++ % images.size()], nullptr));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalyzeDecoded)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// One photo from file to analysis record: properties, decode, analysis.
void BM_AnalyzePhoto(benchmark::State& state)
{
    const pq::kit::PelloquintarAnalyzer analyzer;
    const auto& files = photos().files;
    benchmark::DoNotOptimize(analyzer.analyze(analysisImages().front(), nullptr));
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& file = files[i++ % files.size()];
        const auto properties = pq::imageio::readImageProperties(file);
        benchmark::DoNotOptimize(analyzer.analyze(pq::imageio::decodeImage(file, kAnalysisSize, properties), nullptr));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalyzePhoto)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
