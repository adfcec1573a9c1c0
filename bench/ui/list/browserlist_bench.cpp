// The row building of the browser list at library scale: group statuses
// over many snapshots (a worker's job), the decision overlay and the sort
// (main-thread work on every update), and the rows inside one large group.
#include <algorithm>
#include <memory>
#include <random>
#include <unordered_set>

#include <benchmark/benchmark.h>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/manualclock.h"
#include "support/benchmarkmain.h"
#include "support/libraryphoto.h"
#include "ui/list/browserdecisionoverlay.h"
#include "ui/list/browserrows.h"

namespace {

using namespace pq;
using kit::BrowserRow;

constexpr double kT = 1767225600.0;

sources::DedupAssetRef photo(int i)
{
    return pq::test::LibraryPhoto{"6F1C2A3B-" + std::to_string(100000 + i) + "-4D5E-8F90-L0/001", kT + i * 60.0}.make();
}

sources::DedupAssetList library(int count)
{
    sources::DedupAssetList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.push_back(photo(i));
    return out;
}

sources::DedupAssetList slice(const sources::DedupAssetList& all, std::size_t first, std::size_t count)
{
    return {all.begin() + first, all.begin() + first + count};
}

// Stacks of `size` photos every `stride` photos, keeping the first.
kit::ReviewPlan planOf(const sources::DedupAssetList& assets, int stacks, int size, int stride)
{
    const kit::AssetList kitAssets = sources::toKitAssets(assets);
    std::vector<kit::DuplicateStack> list;
    for (int s = 0; s < stacks; ++s) {
        kit::AssetList members(kitAssets.begin() + s * stride, kitAssets.begin() + s * stride + size);
        list.emplace_back(members, kit::AssetList{members.front()}, kit::DuplicateStackKind::burstIdentifier);
    }
    std::vector<kit::ReviewCluster> clusters;
    clusters.emplace_back(kitAssets, std::move(list));
    return kit::ReviewPlan(std::move(clusters), kit::AssetClusterNode(kitAssets, {}));
}

session::GroupScanSnapshot snapshotOf(const std::string& id, sources::DedupAssetList assets,
                                      session::GroupScanPhase phase, std::optional<kit::ReviewPlan> plan)
{
    session::GroupScanSnapshot s;
    s.id = id;
    s.title = QStringLiteral("Day");
    s.startDate = assets.front()->creationDate();
    s.endDate = assets.back()->creationDate();
    s.assets = std::move(assets);
    s.phase = std::move(phase);
    s.plan = std::move(plan);
    return s;
}

// 100,000 photos in 1,000 days of 100, each day scanned as a group of its own
// (nine in ten ready with ten stacks, the rest queued).
struct ScannedLibrary {
    sources::DedupAssetList photos = library(100000);
    ui::list::GroupScans scans;

    ScannedLibrary()
    {
        for (int d = 0; d < 1000; ++d) {
            auto assets = slice(photos, d * 100, 100);
            const bool ready = d % 10 != 0;
            auto plan = ready ? std::optional(planOf(assets, 10, 3, 10)) : std::nullopt;
            const std::string id = "day" + std::to_string(d);
            scans.emplace(id, snapshotOf(id, std::move(assets),
                                         ready ? session::GroupScanPhase::ready() : session::GroupScanPhase::queued(),
                                         std::move(plan)));
        }
    }
};

ScannedLibrary& scannedLibrary()
{
    static ScannedLibrary library;
    return library;
}

// The photos split into `count` groups of consecutive days, none of which has
// a snapshot of its own.
std::vector<kit::BrowserAssetGroup> groupsWithoutSnapshots(const sources::DedupAssetList& photos, int count)
{
    std::vector<kit::BrowserAssetGroup> groups;
    const std::size_t per = photos.size() / count;
    for (int g = 0; g < count; ++g) {
        const std::size_t first = g * per;
        const std::size_t n = g == count - 1 ? photos.size() - first : per;
        kit::BrowserAssetGroup group(sources::toKitAssets(slice(photos, first, n)), std::string("Group"),
                                     "group" + std::to_string(g));
        groups.push_back(std::move(group));
    }
    return groups;
}

void BM_GroupRows(benchmark::State& state)
{
    ScannedLibrary& lib = scannedLibrary();
    const auto groups = groupsWithoutSnapshots(lib.photos, static_cast<int>(state.range(0)));
    // The rows of one pass are freed outside the timing: the level keeps them.
    std::vector<BrowserRow> rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows.clear();
        rows.shrink_to_fit();
        state.ResumeTiming();
        rows = ui::list::groupRows(groups, lib.scans);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["groups"] = static_cast<double>(groups.size());
}
BENCHMARK(BM_GroupRows)->Arg(12)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

// 1,000 groups of 100 photos, each with its own snapshot of ten stacks of
// three photos (10,000 stacks), 30 % of the stacks decided.
struct DecidedLevel {
    platform::ManualClock clock;
    decisions::ReviewDecisionStore store{"DEV", clock};
    sources::DedupAssetList photos = library(100000);
    ui::list::GroupScans scans;
    std::vector<BrowserRow> rows;
    std::unordered_set<std::string> known;
    std::unordered_set<std::string> ranked;
    std::vector<ui::list::BrowserDecisionOverlay::StackWork> work;

    DecidedLevel()
    {
        std::vector<kit::BrowserAssetGroup> groups;
        std::mt19937 random(7);
        for (int g = 0; g < 1000; ++g) {
            auto assets = slice(photos, g * 100, 100);
            kit::BrowserAssetGroup group(sources::toKitAssets(assets), std::string("Group"));
            kit::ReviewPlan plan = planOf(assets, 10, 3, 10);
            for (const auto& cluster : plan.clusters())
                for (const auto& stack : cluster.stacks()) {
                    if (random() % 10 >= 3)
                        continue;
                    sources::DedupAssetList members;
                    for (const auto& m : stack.members())
                        members.push_back(std::static_pointer_cast<sources::DedupAsset>(m));
                    store.setStackDecision(decisions::StackDecision::acceptedRecommended(), members,
                                           {members.front()});
                }
            scans.emplace(group.id, snapshotOf(group.id, assets, session::GroupScanPhase::ready(), std::move(plan)));
            groups.push_back(std::move(group));
        }
        rows = ui::list::groupRows(groups, scans);
        for (const auto& p : photos) {
            known.insert(p->uri());
            if (store.isAssetDecided(p->uri()))
                ranked.insert(p->uri());
        }
        work = ui::list::BrowserDecisionOverlay::stackWork(scans, store);
    }
};

DecidedLevel& decidedLevel()
{
    static DecidedLevel level;
    return level;
}

void BM_StackWork(benchmark::State& state)
{
    DecidedLevel& level = decidedLevel();
    std::vector<ui::list::BrowserDecisionOverlay::StackWork> work;
    for (auto _ : state) {
        state.PauseTiming();
        work.clear();
        work.shrink_to_fit();
        state.ResumeTiming();
        work = ui::list::BrowserDecisionOverlay::stackWork(level.scans, level.store);
        benchmark::DoNotOptimize(work);
    }
}
BENCHMARK(BM_StackWork)->Unit(benchmark::kMillisecond);

// indexed 0: the plain walk; 1: through the uri index. storeRanks 1: the
// ranked test asks the decision store, as the level does; 0: it reads a set
// of the ranked uris, which leaves the overlay's own cost.
void BM_ApplyDecisions(benchmark::State& state)
{
    DecidedLevel& level = decidedLevel();
    const auto& work = level.work;
    const auto& ranked = level.ranked;
    const ui::list::BrowserDecisionOverlay::URITest isRanked = state.range(1) == 1
        ? ui::list::BrowserDecisionOverlay::URITest([&level](const std::string& uri) { return level.store.isAssetDecided(uri); })
        : ui::list::BrowserDecisionOverlay::URITest([&ranked](const std::string& uri) { return ranked.contains(uri); });
    const ui::list::BrowserDecisionOverlay::URITest isKnown = [&level](const std::string& uri) {
        return level.known.contains(uri);
    };
    const bool indexed = state.range(0) == 1;
    // The rows are copied in and the result freed outside the timing: the
    // level hands its rows over and keeps the result.
    std::vector<BrowserRow> out;
    for (auto _ : state) {
        state.PauseTiming();
        out.clear();
        std::vector<BrowserRow> rows = level.rows;
        state.ResumeTiming();
        out = indexed
            ? ui::list::BrowserDecisionOverlay::applyDecisions(std::move(rows), work, isRanked, isKnown, true, level.store)
            : ui::list::BrowserDecisionOverlay::applyDecisionsByScan(std::move(rows), work, isRanked, isKnown, true,
                                                                 level.store);
        benchmark::DoNotOptimize(out);
    }
    state.counters["rows"] = static_cast<double>(out.size());
}
BENCHMARK(BM_ApplyDecisions)
    ->ArgNames({"indexed", "storeRanks"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// One group of 5,000 photos with 300 stacks of five, analysed.
void BM_RowsInsideGroup(benchmark::State& state)
{
    const auto photos = library(5000);
    const auto snapshot =
        snapshotOf("g", photos, session::GroupScanPhase::ready(), planOf(photos, 300, 5, 16));
    const auto status = ui::list::scanStatus(&snapshot);
    std::vector<BrowserRow> rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows.clear();
        rows.shrink_to_fit();
        state.ResumeTiming();
        rows = ui::list::rowsInsideGroup("g", photos, &snapshot, status);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_RowsInsideGroup)->Unit(benchmark::kMillisecond);

// 10,000 rows in random order, with many equal dates. Arg: oldest first.
void BM_SortRows(benchmark::State& state)
{
    std::vector<BrowserRow> rows;
    std::mt19937 random(3);
    for (int i = 0; i < 10000; ++i) {
        BrowserRow r;
        r.id = "6F1C2A3B-" + std::to_string(100000 + static_cast<int>(random() % 100000)) + "|row";
        r.kind = BrowserRow::Kind::stack;
        r.startDate = kit::Date{kT + static_cast<double>(random() % 2000)};
        r.endDate = r.startDate + static_cast<double>(random() % 4);
        r.recoverableCount = static_cast<std::int64_t>(random() % 3);
        r.memberAssetURIs = {r.id, r.id + "b", r.id + "c"};
        r.coverAssetURIs = {r.id};
        rows.push_back(std::move(r));
    }
    const bool oldestFirst = state.range(0) == 1;
    std::vector<BrowserRow> sorted;
    for (auto _ : state) {
        state.PauseTiming();
        sorted.clear();
        std::vector<BrowserRow> copy = rows;
        state.ResumeTiming();
        sorted = ui::list::sortRows(std::move(copy), oldestFirst);
        benchmark::DoNotOptimize(sorted);
    }
}
BENCHMARK(BM_SortRows)->ArgName("oldestFirst")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return pq::test::runBenchmarks(argc, argv);
}
