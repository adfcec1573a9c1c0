// Reverse geocoding on the embedded index: batches of 10,000 look-ups (the
// place-name cache asks once per quarter-degree cell, so 10,000 is a very
// large library), and the cost of the first request.
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/geocoder/embeddedindex.h"
#include "platform/geocoder/offlinereversegeocoder.h"
#include "platform/geocoder/placeindex.h"

namespace {

using namespace pq::geocoder;

constexpr int kBatch = 10'000;

struct Position {
    double latitude;
    double longitude;
};

double clamp(double value, double low, double high) { return value < low ? low : value > high ? high : value; }

// Where photos are taken: near known places, so dense regions weigh most.
std::vector<Position> nearPlaces(double spreadDegrees)
{
    const PlaceIndex index(embeddedPlaceIndex());
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> pick(0, index.placeCount() - 1);
    std::uniform_real_distribution<double> jitter(-spreadDegrees, spreadDegrees);
    std::vector<Position> positions;
    for (int i = 0; i < kBatch; ++i) {
        const auto place = pick(random);
        positions.push_back({clamp(index.latitude(place) + jitter(random), -90, 90),
                             clamp(index.longitude(place) + jitter(random), -180, 180)});
    }
    return positions;
}

// Uniform over the sphere: mostly open sea, where the search finds nothing.
std::vector<Position> anywhere()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> z(-1, 1);
    std::uniform_real_distribution<double> longitude(-180, 180);
    std::vector<Position> positions;
    for (int i = 0; i < kBatch; ++i)
        positions.push_back({std::asin(z(random)) * 180 / std::numbers::pi, longitude(random)});
    return positions;
}

// Centres of the densest regions of the list.
std::vector<Position> cityCentres()
{
    const Position centres[] = {{47.37, 8.54}, {19.43, -99.13}, {35.68, 139.69}, {48.86, 2.35}, {40.71, -74.0}};
    std::mt19937 random(13);
    std::uniform_real_distribution<double> jitter(-0.1, 0.1);
    std::vector<Position> positions;
    for (int i = 0; i < kBatch; ++i) {
        const auto& c = centres[i % std::size(centres)];
        positions.push_back({c.latitude + jitter(random), c.longitude + jitter(random)});
    }
    return positions;
}

void runBatch(benchmark::State& state, const std::vector<Position>& positions)
{
    OfflineReverseGeocoder geocoder(OfflineGeocoderOptions{.languages = {}});
    geocoder.reverseGeocode(0, 0); // the first request checks the index
    int found = 0;
    for (auto _ : state) {
        for (const auto& p : positions)
            found += geocoder.reverseGeocode(p.latitude, p.longitude).has_value();
    }
    state.counters["found"] = double(found) / double(state.iterations()) / kBatch;
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_TenThousandNearPlaces(benchmark::State& state) { runBatch(state, nearPlaces(0.2)); }
void BM_TenThousandAnywhere(benchmark::State& state) { runBatch(state, anywhere()); }
void BM_TenThousandInCityCentres(benchmark::State& state) { runBatch(state, cityCentres()); }

// A new geocoder's first answer: checking the 5 MB index and reading the
// German country-name catalogue.
void BM_FirstRequest(benchmark::State& state)
{
    for (auto _ : state) {
        OfflineReverseGeocoder geocoder(OfflineGeocoderOptions{.languages = {"de"}});
        benchmark::DoNotOptimize(geocoder.reverseGeocode(48.8566, 2.3522));
    }
}

} // namespace

BENCHMARK(BM_TenThousandNearPlaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenThousandAnywhere)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenThousandInCityCentres)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstRequest)->Unit(benchmark::kMillisecond);
