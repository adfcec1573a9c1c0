// Writing and loading the catalog rows of a large library: analysis records
// with full feature prints, and asset rows.
#include <random>

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "storage/catalogdatabase.h"

using namespace pq::storage;

namespace {

// Times the catalog database on generated rows: writing and loading analysis records, and writing,
// rewriting and deleting asset rows. The fixtures are built in memory first, and each benchmark
// then works on a database file in its own temporary folder. Records, rows and URI lists get their
// keys from one function, so the same index means the same photo in all of them. Where a pass
// needs a fresh or refilled database, the timer is paused while that is set up.
constexpr int kPrintLength = 560;

// Adding 100000 keeps the number at six digits up to i = 899,999; i = 0 gives IMG_100000.JPG. The
// file name in makeAssets repeats this formula and has to change with it.
std::string uriOf(int i)
{
    return "file:///home/user/Pictures/2024/IMG_" + std::to_string(100000 + i) + ".JPG";
}

// With prints, each record takes 560 new random floats, 2,240 bytes, or about 224 MB of raw floats
// for 100,000 records. Without them nothing is drawn and both print fields stay unset.
std::vector<std::pair<std::string, pq::kit::ImageInfo>> makeRecords(int count, bool withPrints)
{
    std::mt19937 random(7);
    std::normal_distribution<float> component(0.0f, 0.05f);
    std::vector<std::pair<std::string, pq::kit::ImageInfo>> records;
    records.reserve(count);
    std::vector<float> print(kPrintLength);
    for (int i = 0; i < count; ++i) {
        pq::kit::ImageInfo info;
        info.qualityScore = 0.61;
        info.faceRects = {{0.12, 0.31, 0.2, 0.25}};
        // Every seventh record is a favourite; the others leave the field unset instead of storing
        // false, so both the present and the absent case are written.
        info.isFavorite = i % 7 == 0 ? std::optional<bool>(true) : std::nullopt;
        info.aestheticsScore = 0.18;
        info.isUtility = false;
        info.salientRect = pq::kit::Rect{0.1, 0.1, 0.6, 0.7};
        info.faceCaptureQuality = 0.44;
        info.sceneLabels = std::vector<std::string>{"outdoor", "sky"};
        info.analysisVersion = 2;
        if (withPrints) {
            for (float& v : print)
                v = component(random);
            info.featurePrint = pq::kit::packFeaturePrint(print.data(), print.size());
            info.featurePrintRevision = 1001;
        }
        records.emplace_back(uriOf(i), std::move(info));
    }
    return records;
}

std::vector<AssetMetadata> makeAssets(int count)
{
    std::vector<AssetMetadata> assets;
    assets.reserve(count);
    for (int i = 0; i < count; ++i) {
        AssetMetadata row;
        row.uri = uriOf(i);
        row.sourceId = "local.folders";
        // Rows lie 13 seconds apart, so 100,000 of them span about 15 days, while the latitude
        // moves north by about one degree in all.
        row.createdAt = pq::kit::Date{1.7e9 + i * 13.0};
        row.latitude = 48.85 + i * 1e-5;
        row.longitude = 2.35;
        row.pixelWidth = 4032;
        row.pixelHeight = 3024;
        row.camera = "Camera Model X";
        row.filename = "IMG_" + std::to_string(100000 + i) + ".JPG";
        row.city = "Paris";
        row.country = "France";
        assets.push_back(std::move(row));
    }
    return assets;
}

std::vector<std::string> urisOf(int count)
{
    std::vector<std::string> uris;
    uris.reserve(count);
    for (int i = 0; i < count; ++i)
        uris.push_back(uriOf(i));
    return uris;
}

std::filesystem::path fileIn(const QTemporaryDir& dir)
{
    return std::filesystem::path(dir.path().toStdString()) / "library.sqlite";
}

void BM_WriteImageInfo(benchmark::State& state)
{
    const auto records = makeRecords(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        // A new file for each pass, so the write always meets an empty database. The folder is
        // declared first because locals are destroyed in reverse order: the database goes before
        // the folder that holds its file.
        CatalogDatabase db("local.folders", fileIn(dir));
        state.ResumeTiming();
        db.upsertImageInfo(records);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadImageInfo(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    CatalogDatabase db("local.folders", fileIn(dir));
    db.upsertImageInfo(makeRecords(count, state.range(1) != 0));
    const auto uris = urisOf(count);
    for (auto _ : state) {
        auto loaded = db.loadImageInfo(uris);
        state.PauseTiming(); // freeing the result is the caller's business
        // The URIs are distinct and were all written above, so a complete load has exactly count
        // entries.
        if (loaded.size() != static_cast<std::size_t>(count))
            state.SkipWithError("records missing");
        benchmark::DoNotOptimize(loaded);
        // Emptied while the timer is paused; otherwise the old result would be destroyed at the
        // end of the pass, with the timer running.
        loaded = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_WriteAssets(benchmark::State& state)
{
    const auto assets = makeAssets(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        CatalogDatabase db("local.folders", fileIn(dir));
        state.ResumeTiming();
        db.upsertAssets(assets);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RewriteAssets(benchmark::State& state)
{
    const auto assets = makeAssets(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    CatalogDatabase db("local.folders", fileIn(dir));
    // Fills the database before the loop, so each timed pass writes rows whose URIs are already
    // there, unlike BM_WriteAssets.
    db.upsertAssets(assets);
    for (auto _ : state)
        db.upsertAssets(assets);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DeleteAssets(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const auto assets = makeAssets(count);
    const auto uris = urisOf(count);
    QTemporaryDir dir;
    CatalogDatabase db("local.folders", fileIn(dir));
    for (auto _ : state) {
        state.PauseTiming();
        // The previous pass deleted these rows, so they are put back untimed; otherwise later
        // passes would have nothing to delete.
        db.upsertAssets(assets);
        state.ResumeTiming();
        db.deleteAssets(uris);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

// Second argument: 1 with 560-component feature prints, 0 without.
BENCHMARK(BM_WriteImageInfo)->Args({100000, 1})->Args({100000, 0})->Unit(benchmark::kMillisecond)->Iterations(3);
// A fixed iteration count keeps the library from calling the function again and again to find one,
// which would rebuild the 100,000 rows each time.
BENCHMARK(BM_LoadImageInfo)->Args({100000, 1})->Args({100000, 0})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteAssets)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RewriteAssets)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteAssets)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
