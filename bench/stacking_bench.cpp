// Stacking and review plans of a synthetic run of 2,000 photos: scenes shot
// once or several times in quick succession, camera bursts, photos without
// prints, both orientations, 560-float prints.
#include <benchmark/benchmark.h>

#include <random>

#include "kit/assetculling.h"
#include "kit/plainasset.h"
#include "kit/reviewplan.h"

namespace {

using namespace pq::kit;

// Times three operations on a generated photo list: building stacks, finding isolated events and
// making a review plan. Each benchmark generates its list before the loop, so that work is not
// timed, and reports its rate in photos. One generator with a fixed seed feeds all the random
// choices, so the benchmarks work on the same photos, and adding, removing or reordering a draw
// changes what is drawn after it. Two of them also report counters of the outcome, which help to
// tell a change in speed from a change in result.
constexpr std::size_t kPrintLength = 560;

std::vector<float> randomVector(std::mt19937& random, float sigma)
{
    std::normal_distribution<float> normal(0.0f, sigma);
    std::vector<float> v(kPrintLength);
    for (float& x : v)
        x = normal(random);
    return v;
}

// Scenes lie about 1.5 apart; shots of one scene about 0.3 apart, well within
// the 0.56 of a near-duplicate.
AssetList makeRun(std::size_t count)
{
    std::mt19937 random(20240501);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The difference of two vectors drawn with deviation s has a length near s * sqrt(2 * 560).
    // Dividing the wanted distance by that root gives s: 1.5 / 33.47 is about 0.045 for scenes,
    // 0.3 / 33.47 about 0.009 for shots.
    const float sceneSigma = 1.5f / std::sqrt(2.0f * kPrintLength);
    const float shotSigma = 0.3f / std::sqrt(2.0f * kPrintLength);

    AssetList photos;
    photos.reserve(count);
    double t = 1714550400; // 2024-05-01T08:00:00Z
    int burstNumber = 0;
    while (photos.size() < count) {
        // Next scene: mostly a short walk away, sometimes a long pause.
        t += unit(random) < 0.1 ? 600 + 3000 * unit(random) : 15 + 240 * unit(random);
        const std::vector<float> scene = randomVector(random, sceneSigma);
        const PixelSize size = unit(random) < 0.3 ? PixelSize{3024, 4032} : PixelSize{4032, 3024};
        const double kind = unit(random);
        // About 45% of the scenes have one shot, 45% have 2 to 7 and 10% are bursts of 5 to 19.
        // The cast truncates, so a draw of 0.99 adds 5 or 14. The last scene is cut short once the
        // list holds count photos.
        const int shots = kind < 0.45 ? 1 : kind < 0.9 ? 2 + static_cast<int>(unit(random) * 6) : 5 + static_cast<int>(unit(random) * 15);
        const bool cameraBurst = kind >= 0.9;
        // The number also goes up for scenes that are not bursts, so the identifiers in use are
        // distinct but have gaps.
        const std::string burst = "burst-" + std::to_string(burstNumber++);
        for (int s = 0; s < shots && photos.size() < count; ++s) {
            t += cameraBurst ? 0.1 + 0.2 * unit(random) : 0.5 + 3 * unit(random);
            PlainAsset::Fields f;
            // Numbered before the shuffle, so URIs are unique and follow the date order, not the
            // order of the returned list.
            f.uri = "photo-" + std::to_string(photos.size());
            f.creationDate = Date{t};
            f.pixelSize = size;
            if (cameraBurst)
                f.burstIdentifier = burst;
            if (unit(random) < 0.95) { // a few photos are not analysed yet
                auto info = std::make_shared<ImageInfo>();
                // The scene vector added below is the same for the whole scene and cancels out
                // between two of its shots, which leaves only this part to set them apart.
                std::vector<float> print = randomVector(random, shotSigma);
                for (std::size_t i = 0; i < kPrintLength; ++i)
                    print[i] += scene[i];
                info->featurePrint = packFeaturePrint(print.data(), print.size());
                info->featurePrintRevision = 2;
                info->aestheticsScore = unit(random);
                info->qualityScore = unit(random);
                f.imageInfo = std::move(info);
            }
            photos.push_back(PlainAsset::make(std::move(f)));
        }
    }
    // The caller's order is not the date order.
    std::shuffle(photos.begin(), photos.end(), random);
    return photos;
}

void reportShape(benchmark::State& state, const AssetList& photos)
{
    // An extra run after the timed loop. Groups of a single photo count neither as stacks nor as
    // stacked photos.
    const auto groups = AssetCulling::buildStacks(photos, StackingParameters::defaults());
    std::size_t stacked = 0, stacks = 0;
    for (const auto& g : groups) {
        if (g.size() > 1) {
            ++stacks;
            stacked += g.size();
        }
    }
    state.counters["stacks"] = static_cast<double>(stacks);
    state.counters["stacked"] = static_cast<double>(stacked);
}

void BM_BuildStacks(benchmark::State& state)
{
    const AssetList photos = makeRun(static_cast<std::size_t>(state.range(0)));
    const auto parameters = StackingParameters::defaults();
    for (auto _ : state)
        benchmark::DoNotOptimize(AssetCulling::buildStacks(photos, parameters));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    reportShape(state, photos);
}
BENCHMARK(BM_BuildStacks)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_IsolatedEvents(benchmark::State& state)
{
    const AssetList photos = makeRun(static_cast<std::size_t>(state.range(0)));
    const auto parameters = StackingParameters::defaults();
    for (auto _ : state)
        benchmark::DoNotOptimize(AssetCulling::isolatedEvents(photos, parameters));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IsolatedEvents)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_ReviewPlanMake(benchmark::State& state)
{
    const AssetList photos = makeRun(static_cast<std::size_t>(state.range(0)));
    std::int64_t recoverable = 0;
    std::size_t clusters = 0;
    for (auto _ : state) {
        // The plan is destroyed at the end of each pass, so that is timed as well. The counters
        // keep the values of the last pass.
        const ReviewPlan plan = ReviewPlan::make(photos, ReviewPlanOptions::defaults());
        recoverable = plan.recoverableCount();
        clusters = plan.clusters().size();
        benchmark::DoNotOptimize(recoverable);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["clusters"] = static_cast<double>(clusters);
    state.counters["recoverable"] = static_cast<double>(recoverable);
}
BENCHMARK(BM_ReviewPlanMake)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace
