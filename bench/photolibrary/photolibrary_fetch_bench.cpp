// The whole-library fetch a photo-library load starts with: 100,000 photos,
// newest first, images only, hidden ones left out, each mapped to the asset
// record the rest of the application uses.
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "platform/photolibrary/photolibrary.h"
#include "sources/contracts/photosdedupasset.h"

namespace {

namespace fs = std::filesystem;
using namespace pq::photolibrary;

constexpr std::size_t kPhotos = 100'000;

// Creates the library on the first call and hands the same instance to both benchmarks, so neither
// counts the generation in its timed loop.
std::shared_ptr<PhotoLibrary> generatedLibrary()
{
    static std::shared_ptr<PhotoLibrary> library = [] {
        const fs::path folder = fs::temp_directory_path() / "pelloquintar-bench-library";
        // The folder has a fixed name, so what an earlier run left there must go first, or its
        // photos would add to the count.
        fs::remove_all(folder);
        auto opened = PhotoLibrary::open(folder, PhotoLibrary::Client::owner);
        std::vector<AssetDraft> drafts(kPhotos);
        for (std::size_t i = 0; i < kPhotos; ++i) {
            auto& d = drafts[i];
            // Ten minutes apart and rising with the index, the reverse of newest first: photo
            // 99,999 lies about 694 days after photo 0.
            d.creationDate = 1'500'000'000.0 + double(i) * 600.0;
            d.pixelWidth = 4032;
            d.pixelHeight = 3024;
            // Every third photo has a position, with latitudes from 48.00 to 48.99 in steps of
            // 0.01.
            if (i % 3 == 0)
                d.location = LibraryLocation{48.0 + double(i % 100) / 100.0, 2.0, 10.0};
            d.isFavorite = i % 50 == 0;
        }
        opened->addAssets(drafts);
        return opened;
    }();
    return library;
}

// Copies the fields the record is made from; a date or position the library lacks stays unset in
// the result.
pq::sources::PhotoLibraryAsset described(const LibraryAsset& a)
{
    pq::sources::PhotoLibraryAsset d;
    d.localIdentifier = a.localIdentifier;
    if (a.creationDate)
        d.creationDate = pq::kit::Date{*a.creationDate};
    if (a.location)
        d.location = pq::kit::GeoLocation{a.location->latitude, a.location->longitude, a.location->horizontalAccuracy};
    d.pixelWidth = a.pixelWidth;
    d.pixelHeight = a.pixelHeight;
    d.mediaSubtypes = a.mediaSubtypes;
    return d;
}

void BM_FetchAllPhotosAndMapToRecords(benchmark::State& state)
{
    auto library = generatedLibrary();
    FetchOptions options;
    options.mediaType = MediaType::image;
    for (auto _ : state) {
        // The fetch is repeated in each pass, so its cost is counted together with the mapping.
        const auto fetch = library->fetchAssets(options);
        std::vector<std::shared_ptr<pq::sources::PhotosDedupAsset>> records;
        records.reserve(fetch.count());
        for (std::size_t i = 0; i < fetch.count(); ++i)
            records.push_back(pq::sources::PhotosDedupAsset::make(described(fetch.objectAtIndex(i))));
        benchmark::DoNotOptimize(records.data());
        // All drafts have to come back under the image filter; with fewer records the time per
        // photo would be wrong.
        if (records.size() != kPhotos)
            state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * kPhotos));
}
BENCHMARK(BM_FetchAllPhotosAndMapToRecords)->Unit(benchmark::kMillisecond);

// Uses the default options and asks only for the count, so no asset is read through objectAtIndex
// and no record is made.
void BM_FetchIdentifiersOnly(benchmark::State& state)
{
    auto library = generatedLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize(library->fetchAssets().count());
}
BENCHMARK(BM_FetchIdentifiersOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
