// Event clustering of a synthetic library: months of photos in days and
// sessions, bursts, GPS tracks and 560-float prints on part of the photos.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>

#include "kit/calendar.h"
#include "kit/eventclustering.h"
#include "kit/plainasset.h"

namespace {

using namespace pq::kit;

constexpr std::size_t printLength = 560;

// Independent draws around zero with `scale` as standard deviation, not normalised: the expected
// length is about scale × √560, so 1.42 for a scale of 0.06 and 0.24 for 0.01.
std::vector<float> randomVector(std::mt19937& random, float scale)
{
    std::normal_distribution<float> normal(0.0f, scale);
    std::vector<float> v(printLength);
    for (float& x : v)
        x = normal(random);
    return v;
}

// The seed is fixed, so the same arguments give the same library on every run. With locations off,
// the draws that place a photo are skipped, which shifts all later draws: the located and
// unlocated libraries differ in more than their coordinates.
AssetList makeLibrary(std::size_t count, bool withLocations)
{
    std::mt19937 random(20240601);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    AssetList photos;
    photos.reserve(count);

    double day = 1672560000.0; // 2023-01-01
    double latitude = 52.52;
    double longitude = 13.40;
    std::vector<float> scene = randomVector(random, 0.06f);
    while (photos.size() < count) {
        // The gap is a whole number of days. A draw below 1, about a third of them, gives 0, so
        // the same day gets another round of sessions.
        day += 86400.0 * std::floor(std::exponential_distribution<double>(0.4)(random));
        if (unit(random) < 0.1) { // a trip elsewhere
            latitude = 35.0 + 25.0 * unit(random);
            longitude = -10.0 + 40.0 * unit(random);
        }
        const int sessions = 1 + static_cast<int>(unit(random) * 4);
        for (int s = 0; s < sessions && photos.size() < count; ++s) {
            double t = day + 8 * 3600 + unit(random) * 13 * 3600;
            // At least 3 photos and on average roughly 40 more, with a long tail; the loop below
            // also stops once the library is full.
            const int inSession = 3 + static_cast<int>(std::exponential_distribution<double>(1.0 / 40)(random));
            const double speed = unit(random) < 0.2 ? 15.0 : 1.4; // driving or walking, m/s
            double heading = unit(random) * 2 * M_PI;
            for (int p = 0; p < inSession && photos.size() < count; ++p) {
                // One photo in ten follows its predecessor by 0.1 to 0.5 s; the rest wait 45 s on
                // average.
                double gap;
                if (unit(random) < 0.1)
                    gap = 0.1 + 0.4 * unit(random); // burst frame
                else
                    gap = std::exponential_distribution<double>(1.0 / 45)(random);
                t += gap;
                heading += 0.3 * (unit(random) - 0.5);
                // Only the first 300 s of a pause count as movement, so one gap moves the track at
                // most 4,500 m when driving or 420 m when walking.
                const double metres = speed * std::min(gap, 300.0);
                // A degree of latitude is taken as 111,195 m. A degree of longitude shrinks with
                // the cosine of the latitude, to about 67,700 m at 52.52°, hence the extra divisor
                // on the next step.
                latitude += metres * std::cos(heading) / 111195.0;
                longitude += metres * std::sin(heading) / (111195.0 * std::cos(latitude * M_PI / 180));
                // The scene lasts 20 photos on average and carries over between sessions and days,
                // since it is replaced only here.
                if (unit(random) < 0.05)
                    scene = randomVector(random, 0.06f);

                PlainAsset::Fields f;
                char uri[48];
                std::snprintf(uri, sizeof uri, "file:///photos/IMG_%07zu.jpg", photos.size());
                f.uri = uri;
                // Cut down to tenths of a second, so burst frames mostly keep distinct times:
                // 12.37 becomes 12.3.
                f.creationDate = Date{std::floor(t * 10) / 10};
                if (withLocations && unit(random) < 0.85)
                    f.location = GeoLocation{latitude, longitude, 5 + 60 * unit(random)};
                if (unit(random) < 0.4) {
                    auto info = std::make_shared<ImageInfo>();
                    // A print is its scene plus a little noise of its own. Two prints of one scene
                    // lie about 0.33 apart (0.01 × √2 × √560), while prints of different scenes
                    // lie about 2 apart, which gives the clustering a clear contrast.
                    std::vector<float> print = randomVector(random, 0.01f);
                    for (std::size_t i = 0; i < printLength; ++i)
                        print[i] += scene[i];
                    info->featurePrint = packFeaturePrint(print.data(), print.size());
                    info->featurePrintRevision = 2;
                    // Gives 0, 1 or 2 faces, as the draw stays below 1.
                    info->faceRects.resize(static_cast<std::size_t>(unit(random) * 3));
                    info->sceneLabels = std::vector<std::string>{"outdoor"};
                    f.imageInfo = std::move(info);
                }
                photos.push_back(PlainAsset::make(std::move(f)));
            }
        }
    }
    return photos;
}

// Each combination is built on first use and kept, because the benchmark library may call a
// benchmark several times while settling its iteration count. The returned reference stays valid
// as the cache grows, since a map does not move its entries.
const AssetList& library(std::size_t count, bool withLocations, bool shuffled)
{
    static std::map<std::tuple<std::size_t, bool, bool>, AssetList> cache;
    auto& entry = cache[{count, withLocations, shuffled}];
    if (entry.empty()) {
        // Sessions of a day are made in any order; a library hands its
        // photos over sorted, which is the usual case.
        entry = makeLibrary(count, withLocations);
        AssetCulling::sortByDate(entry);
        if (shuffled)
            std::shuffle(entry.begin(), entry.end(), std::mt19937(7));
    }
    return entry;
}

void buildTree(benchmark::State& state, bool shuffled)
{
    calendar::setDefaults("Europe/Berlin");
    const auto count = static_cast<std::size_t>(state.range(0));
    const bool withLocations = state.range(1) != 0;
    const AssetList& photos = library(count, withLocations, shuffled);
    std::size_t events = 0;
    std::size_t leaves = 0;
    // Counting the events and leaves and destroying the tree happen inside the loop, so they are
    // part of the measured time.
    for (auto _ : state) {
        const AssetClusterNode root = AssetClusterNode::build(photos, EventClusterOptions::defaults());
        events = root.children().size();
        leaves = root.leaves().size();
        benchmark::DoNotOptimize(root);
    }
    state.counters["events"] = static_cast<double>(events);
    state.counters["leaves"] = static_cast<double>(leaves);
    // Reported as photos per second, which lets the 10,000 and 100,000 runs be compared directly.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

void BM_BuildSorted(benchmark::State& state) { buildTree(state, false); }
void BM_BuildShuffled(benchmark::State& state) { buildTree(state, true); }

// The arguments are the photo count and 0 or 1 for locations, read back in that order through
// state.range().
BENCHMARK(BM_BuildSorted)
    ->ArgNames({"photos", "located"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildShuffled)
    ->ArgNames({"photos", "located"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
