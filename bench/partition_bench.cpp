// Partition of a large library along every browser axis, and the bucket of
// single assets, as the browser does them on a worker thread.
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "kit/browsergrouping.h"
#include "kit/calendar.h"
#include "kit/plainasset.h"

using namespace pq::kit;

namespace {

constexpr int kLibrarySize = 100'000;

struct City {
    const char* name;
    const char* country;
    double latitude;
    double longitude;
};

const City kCities[] = {
    {"Paris", "France", 48.8566, 2.3522},        {"Lyon", "France", 45.764, 4.8357},
    {"Berlin", "Germany", 52.52, 13.405},         {"München", "Germany", 48.1351, 11.582},
    {"Tokyo", "Japan", 35.6762, 139.6503},        {"Kyoto", "Japan", 35.0116, 135.7681},
    {"New York", "United States", 40.7128, -74.006}, {"San Francisco", "United States", 37.7749, -122.4194},
    {"Quito", "Ecuador", -0.1807, -78.4678},      {"Sydney", "Australia", -33.8688, 151.2093},
    {"Zürich", "Switzerland", 47.3769, 8.5417},   {"Lisbon", "Portugal", 38.7223, -9.1393},
};

// The last entry is the first one in lower case with a trailing space, so the camera axis also
// meets a second spelling of one model.
const char* const kCameras[] = {"iPhone 15 Pro", "ILCE-7M4", "X-T5", "Pixel 8", "EOS R6", "iphone 15 pro "};

// Five years of photos in outings of a few dozen shots, most of them placed.
// Scattered, each photo of an outing lies somewhere else within 20 km: nearly
// every photo becomes an event of its own, the most groups a partition makes.
AssetList makeLibrary(bool scattered)
{
    {
        // The fixed seed gives the same library in every run. The scattered flag changes only the
        // size of the position offsets, not the number of draws, so both libraries share dates,
        // cities, cameras and shuffle order.
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        AssetList list;
        list.reserve(kLibrarySize);
        double time = 1.58e9; // 2020-01-26
        // Zero makes the first pass start an outing, which replaces the placeholder city, position
        // and camera below.
        int outingLeft = 0;
        const City* city = &kCities[0];
        double outingLatitude = 0, outingLongitude = 0;
        const char* camera = kCameras[0];
        for (int i = 0; i < kLibrarySize; ++i) {
            if (outingLeft == 0) {
                // An outing has 5 to 64 shots and starts 2 to 42 hours after the previous shot;
                // its city, centre and camera hold until outingLeft is back at zero.
                outingLeft = 5 + static_cast<int>(unit(random) * 60);
                time += 3600 * (2 + unit(random) * 40);
                city = &kCities[static_cast<size_t>(unit(random) * std::size(kCities))];
                // Somewhere within some 20 km of the city.
                outingLatitude = city->latitude + (unit(random) - 0.5) * 0.4;
                outingLongitude = city->longitude + (unit(random) - 0.5) * 0.4;
                camera = kCameras[static_cast<size_t>(unit(random) * std::size(kCameras))];
            }
            --outingLeft;
            // Shots of one outing follow each other after 1 to 121 seconds.
            time += 1 + unit(random) * 120;
            PlainAsset::Fields f;
            // The year in the path follows the index, not the date: 0 to 19,999 give 2020, and the
            // last photo gives 2024.
            f.uri = "file:///photos/" + std::to_string(2020 + i / 20000) + "/IMG_" + std::to_string(100000 + i) + ".jpg";
            f.creationDate = Date{time};
            // One roll decides several traits, so they are linked: below 0.05 a screenshot, below
            // 0.2 no position, from 0.2 to 0.3 a position without place names, and from 0.3 on
            // both. A screenshot therefore never has a position.
            const double roll = unit(random);
            f.isScreenshot = roll < 0.05;
            if (roll >= 0.2) {
                // Within a few hundred metres of the outing's place.
                const double spread = scattered ? 0.4 : 0.004;
                // The offset is at most half the spread either way: 0.002 degrees of latitude is
                // some 220 m, and 0.2 degrees when scattered some 22 km.
                f.location = GeoLocation{outingLatitude + (unit(random) - 0.5) * spread,
                                         outingLongitude + (unit(random) - 0.5) * spread, 10};
                if (roll >= 0.3) {
                    f.locationCity = city->name;
                    f.locationCountry = city->country;
                }
            }
            // About one photo in ten keeps no camera model.
            if (unit(random) > 0.1)
                f.cameraModel = camera;
            list.push_back(PlainAsset::make(std::move(f)));
        }
        // Arrival order is not date order.
        std::shuffle(list.begin(), list.end(), random);
        return list;
    }
}

// Built on the first call and kept, because the benchmark library may call a function several
// times while it settles the iteration count.
const AssetList& library()
{
    static const AssetList assets = makeLibrary(false);
    return assets;
}

const AssetList& scatteredLibrary()
{
    static const AssetList assets = makeLibrary(true);
    return assets;
}

// Fixes the time zone and locale once per process, through the static's initialiser. Each
// benchmark calls it before its timed loop.
void setUpCalendar()
{
    static const bool done = [] {
        calendar::setDefaults("Europe/Berlin", "en_US");
        return true;
    }();
    (void)done;
}

void BM_Partition(benchmark::State& state)
{
    setUpCalendar();
    // The benchmark argument is a position in allCases, so the order of that list decides which
    // axis a run measures; the label names it.
    const auto axis = BrowserRegroupAxes::allCases[static_cast<size_t>(state.range(0))];
    const AssetList& assets = library();
    size_t groups = 0;
    for (auto _ : state) {
        auto result = BrowserAssetGroup::partition(assets, axis, EventClusterOptions::defaults());
        // Kept outside the loop because the label needs the group count after the last pass.
        groups = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(std::string(rawValue(axis)) + ", " + std::to_string(groups) + " groups");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(assets.size()));
}
// Both ends are included, so this makes eight runs and allCases must have at least eight entries.
BENCHMARK(BM_Partition)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BM_PartitionScatteredEvents(benchmark::State& state)
{
    setUpCalendar();
    const AssetList& assets = scatteredLibrary();
    size_t groups = 0;
    for (auto _ : state) {
        auto result = BrowserAssetGroup::partition(assets, BrowserRegroupAxis::kitDefault, EventClusterOptions::defaults());
        groups = result.size();
        benchmark::DoNotOptimize(result);
    }
    // The group count in the label shows how far the scattering split the library.
    state.SetLabel("kitDefault, " + std::to_string(groups) + " groups");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(assets.size()));
}
BENCHMARK(BM_PartitionScatteredEvents)->Unit(benchmark::kMillisecond);

// One bucket per asset, the way the session indexes single assets.
void BM_BucketEveryAsset(benchmark::State& state)
{
    setUpCalendar();
    const auto axis = BrowserRegroupAxes::allCases[static_cast<size_t>(state.range(0))];
    const AssetList& assets = library();
    for (auto _ : state)
        for (const AssetRef& asset : assets)
            benchmark::DoNotOptimize(BrowserAxisBucket::bucket(*asset, axis));
    state.SetLabel(std::string(rawValue(axis)));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(assets.size()));
}
// Starts at 1, so the first entry of allCases is not measured here.
BENCHMARK(BM_BucketEveryAsset)->DenseRange(1, 7)->Unit(benchmark::kMillisecond);

} // namespace
