// Cost of one feature print on an analysis-sized image (512 px long side).
// Run pinned to one core (taskset -c 2 ...) for the single-core figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/vision/featureprint.h"
#include "platform/vision/featureprint_descriptor.h"

namespace {

// Gradients, waves and a little pseudo-random grain: busy enough that no
// step can take a shortcut on flat content.
pq::vision::Bitmap makeImage(int width, int height) {
    pq::vision::Bitmap image;
    image.width = width;
    image.height = height;
    image.rgb.resize(std::size_t(width) * height * 3);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const double grain = double(state >> 24) / 16.0;
            const double wave = 60.0 * std::sin(x * 0.07 + std::sin(y * 0.013) * 3.0) * std::cos(y * 0.05);
            std::uint8_t* p = &image.rgb[(std::size_t(y) * width + x) * 3];
            p[0] = std::uint8_t(std::clamp(100.0 + wave + grain + x * 0.1, 0.0, 255.0));
            p[1] = std::uint8_t(std::clamp(120.0 - wave * 0.5 + grain + y * 0.1, 0.0, 255.0));
            p[2] = std::uint8_t(std::clamp(90.0 + wave * 0.3 + grain, 0.0, 255.0));
        }
    }
    return image;
}

void BM_FeaturePrint(benchmark::State& state) {
    const auto image = makeImage(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(pq::vision::computeFeaturePrint(image));
}
BENCHMARK(BM_FeaturePrint)->Args({512, 384})->Args({384, 512})->Args({512, 512})->Unit(benchmark::kMillisecond);

void BM_FeatureDescriptor(benchmark::State& state) {
    const auto image = makeImage(512, 384);
    for (auto _ : state) benchmark::DoNotOptimize(pq::vision::computeFeatureDescriptor(image));
}
BENCHMARK(BM_FeatureDescriptor)->Unit(benchmark::kMillisecond);

} // namespace
