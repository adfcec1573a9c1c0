// Feature distance between two records, at the print sizes in use.
#include <cmath>

#include <benchmark/benchmark.h>

#include "kit/imageinfo.h"

using namespace pq::kit;

namespace {

// Elements are sin(0.37 i + phase), so the phase alone tells two records of one length apart: with
// phases 0 and 0.5, element 0 is 0 in one and about 0.479 in the other.
ImageInfo record(std::size_t n, float phase)
{
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::sin(static_cast<float>(i) * 0.37f + phase);
    ImageInfo info;
    info.featurePrint = packFeaturePrint(v.data(), n);
    info.featurePrintRevision = 1001;
    return info;
}

void BM_FeatureDistance(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    // Both records are built before the loop, so only the distance is timed.
    const ImageInfo a = record(n, 0.0f);
    const ImageInfo b = record(n, 0.5f);
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageInfo::featurePrintDistance(&a, &b));
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_FeatureDistance)->Arg(256)->Arg(560)->Arg(768);
