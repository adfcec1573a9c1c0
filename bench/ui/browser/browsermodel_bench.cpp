// The browser model's regrouping and stack lookup at library scale:
//  - the partition of 100,000 photos along each axis and the groups one
//    level below it handed to the session (on the user-initiated pool);
//  - applying a finished partition on the main thread, and the session
//    taking its scan groups, apart;
//  - the stack behind 500 list rows among 10,000 analysed stacks.
//
//   build/bench/ui/browser/browsermodel_bench
#include <cstdio>
#include <memory>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "kit/browsergroups.h"
#include "session/groupscanmap.h"
#include "sources/catalog/photosourcecatalog.h"
#include "support/benchmarkmain.h"
#include "support/libraryphoto.h"
#include "session/scope/axispartition.h"
#include "ui/browser/librarybrowsermodel.h"
#include "session/scope/support/scopeworld.h"

namespace {

using namespace pq;
using kit::BrowserRegroupAxis;
using session::AxisPartition;
using session::LibraryScope;

// Times the browser model's work at library scale on two generated fixtures. The first is a
// library of 100,000 dated and mostly located photos, which is partitioned along an axis; the
// finished partition is then applied to a model, or its scan groups are handed to the session. The
// second is a map of 10,000 scanned groups with list rows that point at some of their stacks, used
// to time the stack index and the look-ups through it. Benchmarks that need a model create their
// own, while the photo library is built once and shared.
struct City {
    double latitude;
    double longitude;
    const char* city;
    const char* country;
};
// The library picks from this table with a literal 8, which has to follow the number of entries.
const City cities[] = {{45.76, 4.84, "Lyon", "France"},      {48.86, 2.35, "Paris", "France"},
                       {41.15, -8.61, "Porto", "Portugal"},  {38.72, -9.14, "Lisbon", "Portugal"},
                       {52.52, 13.40, "Berlin", "Germany"},  {40.42, -3.70, "Madrid", "Spain"},
                       {51.51, -0.13, "London", "United Kingdom"}, {59.33, 18.07, "Stockholm", "Sweden"}};

// Five years of a photographer's library: bursts of a few photos every few
// hours, in one of eight cities at a time, a fifth without a place; no
// pixel sizes.
sources::DedupAssetList library(int count)
{
    sources::DedupAssetList assets;
    assets.reserve(std::size_t(count));
    double t = 1.56e9;
    for (int i = 0; i < count; ++i) {
        // Five photos two seconds apart, then a gap of four hours. 100,000 photos make 20,000 such
        // bursts of 14,408 seconds each, a little over nine years.
        t += (i % 5 == 0) ? 4.0 * 3600.0 : 2.0;
        // The city changes every 400 photos, that is every 80 bursts or about 13 days, and the
        // round starts again after 3,200 photos.
        const City& c = cities[(i / 400) % 8];
        pq::test::LibraryPhoto photo{.id = "asset-" + std::to_string(i), .seconds = t, .width = 0, .height = 0};
        // The last photo of each burst has no place, so a located burst always contains a gap.
        if (i % 5 != 4) {
            // Spreads the photos over seven latitudes up to 0.006 degrees apart, roughly 670
            // metres, so that they share a city but not a single point.
            photo.location = kit::GeoLocation{c.latitude + (i % 7) * 0.001, c.longitude, 5.0};
            photo.city = c.city;
            photo.country = c.country;
        }
        assets.push_back(photo.make());
    }
    return assets;
}

const sources::DedupAssetList& hundredThousand()
{
    // Built on the first call and kept until the program ends. The benchmarks first call this
    // ahead of their loops, so building it is never timed.
    static const sources::DedupAssetList assets = library(100'000);
    return assets;
}

// The benchmark argument is an index into this array, and DenseRange(0, 5) includes both ends. A
// new axis needs a higher upper bound in each registration that uses it.
const BrowserRegroupAxis axes[] = {BrowserRegroupAxis::year, BrowserRegroupAxis::month, BrowserRegroupAxis::day,
                                   BrowserRegroupAxis::location, BrowserRegroupAxis::country,
                                   BrowserRegroupAxis::cameraModel};

void BM_PartitionAndScanGroups(benchmark::State& state)
{
    const BrowserRegroupAxis axis = axes[state.range(0)];
    state.SetLabel(std::string(kit::rawValue(axis)));
    const auto& assets = hundredThousand();
    std::size_t scans = 0;
    for (auto _ : state) {
        // Runs directly on the benchmark's thread, without a pool. The result is destroyed within
        // the pass, so freeing it is timed too.
        AxisPartition result = session::computeAxisPartitionResult(assets, axis);
        scans = result.scanGroups.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["scanGroups"] = double(scans);
}
BENCHMARK(BM_PartitionAndScanGroups)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_PartitionOnly(benchmark::State& state)
{
    const BrowserRegroupAxis axis = axes[state.range(0)];
    state.SetLabel(std::string(kit::rawValue(axis)));
    // The kit function is given a list of the kit's own type; converting the shared library once
    // here keeps that out of the timing.
    const kit::AssetList assets(hundredThousand().begin(), hundredThousand().end());
    for (auto _ : state) {
        auto result = kit::BrowserAssetGroup::partitionExpandingSingleBucket(assets, axis, kit::browserClusterOptions());
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_PartitionOnly)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// A model with its session, as the application makes it, over no sources;
// the session decodes images itself.
struct Rig : session::scopetest::ScopeWorld {
    Rig()
    {
        makeModel(std::make_shared<sources::PhotoSourceCatalog>(std::vector<std::shared_ptr<sources::PhotoSource>>{}),
                  std::nullopt);
    }
    // This body runs before the base class is destroyed, so the world is still whole when the
    // model is released. A failed release is only reported on standard error and the run goes on.
    ~Rig()
    {
        if (!releaseModel())
            std::fputs("browsermodel_bench: a task still holds the model\n", stderr);
    }
};

void BM_ApplyPartitionOnMainThread(benchmark::State& state)
{
    const BrowserRegroupAxis axis = axes[state.range(0)];
    state.SetLabel(std::string(kit::rawValue(axis)));
    Rig rig;
    rig.m_model->regrouping().assignRootRegroupAxis(axis);
    // Computed once before the loop, so only applying it is timed. The generation is read again in
    // each pass, so the call is given the model's current one.
    const AxisPartition result = session::computeAxisPartitionResult(hundredThousand(), axis);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            rig.m_model->regrouping().applyAxisPartition(axis, result, rig.m_model->scopeTreeGeneration(), true));
}
BENCHMARK(BM_ApplyPartitionOnMainThread)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_SessionTakesScanGroups(benchmark::State& state)
{
    const BrowserRegroupAxis axis = axes[state.range(0)];
    state.SetLabel(std::string(kit::rawValue(axis)));
    Rig rig;
    const AxisPartition result = session::computeAxisPartitionResult(hundredThousand(), axis);
    auto session = rig.m_model->pelloquintSession();
    for (auto _ : state) {
        // The session is given a list it may take over, so each pass needs its own copy; making
        // that copy is part of the measured time.
        auto groups = result.scanGroups;
        session->setScanGroups(std::move(groups), std::string("recents"));
        state.PauseTiming();
        // Resets the scan and handles the events waiting on this thread while the timer is paused,
        // so that clearing up after one pass is not charged to the next.
        session->resetScan();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["scanGroups"] = double(result.scanGroups.size());
}
BENCHMARK(BM_SessionTakesScanGroups)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// 10,000 analysed groups of four photos without pixel sizes, each with one
// stack of three.
struct Stacks {
    session::GroupScanMap scans;
    std::vector<kit::BrowserRow> rows;
    sources::DedupAssetList assets;
};

// Group g starts at hour g, with its four photos one second apart. The first three form the stack;
// the fourth is in the cluster but in no stack. Every twentieth group also gets a list row, which
// makes 500 rows over 40,000 photos.
Stacks stacks()
{
    Stacks s;
    session::GroupScanMap::Editor editor{session::GroupScanMap()};
    for (int g = 0; g < 10'000; ++g) {
        sources::DedupAssetList photos;
        for (int i = 0; i < 4; ++i)
            photos.push_back(pq::test::LibraryPhoto{.id = "g" + std::to_string(g) + "-" + std::to_string(i),
                                                    .seconds = 1.7e9 + g * 3600.0 + i, .width = 0, .height = 0}
                                 .make());
        const kit::AssetList all(photos.begin(), photos.end());
        session::GroupScanSnapshot snapshot;
        snapshot.id = "group-" + std::to_string(g);
        snapshot.assets = photos;
        snapshot.phase = session::GroupScanPhase::ready();
        snapshot.plan = kit::ReviewPlan(
            {kit::ReviewCluster(all, {kit::DuplicateStack({all[0], all[1], all[2]}, {all[0]},
                                                          kit::DuplicateStackKind::burstIdentifier)})},
            kit::AssetClusterNode());
        // Copied because the snapshot is moved from in the same call that needs its id as the key.
        const std::string id = snapshot.id;
        editor.set(id, std::move(snapshot));
        if (g % 20 == 0) {
            kit::BrowserRow row;
            row.kind = kit::BrowserRow::Kind::stack;
            row.id = "stack-" + std::to_string(g);
            // The stack's members in reverse, so the row does not repeat the order used in the
            // plan.
            row.memberAssetURIs = {photos[2]->uri(), photos[1]->uri(), photos[0]->uri()};
            s.rows.push_back(std::move(row));
        }
        s.assets.insert(s.assets.end(), photos.begin(), photos.end());
    }
    s.scans = editor.finish();
    return s;
}

// After a publication: the first row rebuilds the index.
void BM_DuplicateStack500RowsAfterPublication(benchmark::State& state)
{
    Rig rig;
    const Stacks s = stacks();
    rig.m_model->setAssets(s.assets);
    for (auto _ : state) {
        state.PauseTiming();
        // A new version of the same content, as a publication makes.
        session::GroupScanMap::Editor editor(s.scans);
        // No group has this id. The empty snapshot set next is the only difference in content, so
        // the published map has 10,001 entries.
        editor.erase("none");
        editor.set("extra", session::GroupScanSnapshot{});
        const session::GroupScanMap published = editor.finish();
        state.ResumeTiming();
        // One pass covers all 500 rows, so the reported time is for the whole list and includes
        // the rebuild.
        for (const auto& row : s.rows)
            benchmark::DoNotOptimize(rig.m_model->stackLookup().duplicateStack(row, published));
    }
    state.counters["rows"] = double(s.rows.size());
}
BENCHMARK(BM_DuplicateStack500RowsAfterPublication)->Unit(benchmark::kMillisecond);

// The index alone, built from a publication of 10,000 stacks.
void BM_StackIndexRebuild(benchmark::State& state)
{
    const Stacks s = stacks();
    // Kept across passes, so from the second pass on the rebuild starts from a filled index, not
    // an empty one.
    session::PlanStackIndex index;
    for (auto _ : state) {
        index.rebuild(s.scans);
        benchmark::DoNotOptimize(index.size());
    }
    state.counters["stacks"] = double(index.size());
    state.counters["groups"] = double(s.scans.size());
}
BENCHMARK(BM_StackIndexRebuild)->Unit(benchmark::kMillisecond);

// Between publications: every row is a look-up.
void BM_DuplicateStack500Rows(benchmark::State& state)
{
    Rig rig;
    const Stacks s = stacks();
    rig.m_model->setAssets(s.assets);
    // An untimed look-up with the same map the loop uses, so that the index is already built when
    // timing starts.
    rig.m_model->stackLookup().duplicateStack(s.rows.front(), s.scans);
    for (auto _ : state)
        for (const auto& row : s.rows)
            benchmark::DoNotOptimize(rig.m_model->stackLookup().duplicateStack(row, s.scans));
    state.counters["rows"] = double(s.rows.size());
}
BENCHMARK(BM_DuplicateStack500Rows)->Unit(benchmark::kMillisecond);

} // namespace

// Nothing is prepared up front, so a filtered run builds only the fixtures that its benchmarks
// use.
int main(int argc, char** argv)
{
    return pq::test::runBenchmarks(argc, argv);
}
