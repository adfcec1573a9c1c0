// The published group scans: handing the map to a screen, one publication of
// a queue of 5,000 groups (or 20,000) of which 10 changed, a scope of new
// groups taken and published at once (the publication's own share apart),
// and, for scale, the copy of the whole map that each publication used to
// make.
//
//   build/bench/session/groupscans_bench
#include <chrono>
#include <unordered_map>

#include <benchmark/benchmark.h>

#include "session/scanqueue.h"
#include "sources/contracts/photosdedupasset.h"

namespace {

using namespace pq;
using session::GroupScanPhase;
using session::GroupScanSnapshot;
using session::ScanQueue;

// Groups of four photos whose first three form a stack, newest first, all
// analysed: the snapshots a long scan leaves behind.
ScanQueue finishedQueue(int groups)
{
    ScanQueue queue;
    std::vector<session::GroupWorkItem> items;
    items.reserve(std::size_t(groups));
    for (int g = groups - 1; g >= 0; --g) {
        sources::DedupAssetList assets;
        for (int i = 0; i < 4; ++i) {
            sources::PhotoLibraryAsset photo;
            photo.localIdentifier = "g" + std::to_string(g) + "-" + std::to_string(i);
            photo.creationDate = kit::Date{1.7e9 + g * 3600.0 + i};
            assets.push_back(sources::PhotosDedupAsset::make(std::move(photo)));
        }
        std::string id = "group-" + std::to_string(g) + "|" + assets.back()->uri() + "|4";
        items.push_back(ScanQueue::workItem(std::move(id), std::move(assets), QStringLiteral("A day")));
    }
    queue.replace(std::move(items), ScanQueue::Replace::fresh);
    for (const std::string& id : std::vector<std::string>(queue.order())) {
        const session::GroupWorkItem& item = *queue.item(id);
        const kit::AssetList all = sources::toKitAssets(item.assets);
        std::vector<kit::ReviewCluster> clusters;
        clusters.emplace_back(all, std::vector<kit::DuplicateStack>{kit::DuplicateStack(
                                       {all[0], all[1], all[2]}, {all[0]}, kit::DuplicateStackKind::burstIdentifier)});
        queue.store(ScanQueue::snapshotOf(item, GroupScanPhase::ready(),
                                          kit::ReviewPlan(std::move(clusters), kit::AssetClusterNode(all, {}))));
    }
    queue.publish();
    return queue;
}

void BM_PublishedMapHandOut(benchmark::State& state)
{
    const ScanQueue queue = finishedQueue(int(state.range(0)));
    for (auto _ : state) {
        session::GroupScanMap handedOut = queue.published();
        benchmark::DoNotOptimize(handedOut);
    }
}
BENCHMARK(BM_PublishedMapHandOut)->Arg(5000)->Arg(20000);

// Ten groups stored anew (their analysis progressed), then one publication.
void BM_PublicationOfTenChangedGroups(benchmark::State& state)
{
    ScanQueue queue = finishedQueue(int(state.range(0)));
    const std::vector<std::string> order = queue.order();
    std::size_t next = 0;
    std::int64_t done = 0;
    for (auto _ : state) {
        ++done;
        for (int i = 0; i < 10; ++i) {
            const std::string& id = order[(next++ * 487) % order.size()];
            GroupScanSnapshot snapshot = queue.snapshots().at(id);
            snapshot.phase = GroupScanPhase::analyzing(done % 4, 4);
            queue.store(std::move(snapshot));
        }
        session::GroupScanChanges changes = queue.publish();
        benchmark::DoNotOptimize(changes);
    }
}
BENCHMARK(BM_PublicationOfTenChangedGroups)->Arg(5000)->Arg(20000);

// The work items of a scope of `groups` groups of five photos each, with
// uris and ids as long as a folder's.
std::vector<session::GroupWorkItem> scopeItems(int groups)
{
    std::vector<session::GroupWorkItem> items;
    items.reserve(std::size_t(groups));
    for (int g = groups - 1; g >= 0; --g) {
        sources::DedupAssetList assets;
        for (int i = 0; i < 5; ++i) {
            sources::PhotoLibraryAsset photo;
            photo.localIdentifier = "file:///home/someone/Pictures/Photos/2019/2019-06-28 Summer/IMG_"
                + std::to_string(g * 5 + i) + ".JPG";
            photo.creationDate = kit::Date{1.7e9 + g * 3600.0 + i};
            assets.push_back(sources::PhotosDedupAsset::make(std::move(photo)));
        }
        std::string id = assets.front()->uri() + "|" + assets.back()->uri() + "|5";
        items.push_back(ScanQueue::workItem(std::move(id), std::move(assets), QStringLiteral("A day")));
    }
    return items;
}

// A scope's groups all new (a folder's last batch regrouped): the queue
// takes them, then one publication of every group.
void BM_ScopeOfNewGroupsPublished(benchmark::State& state)
{
    const std::vector<session::GroupWorkItem> items = scopeItems(int(state.range(0)));
    double publishNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScanQueue queue;
        std::vector<session::GroupWorkItem> copy = items;
        state.ResumeTiming();
        queue.replace(std::move(copy), ScanQueue::Replace::fresh);
        const auto started = std::chrono::steady_clock::now();
        session::GroupScanChanges changes = queue.publish();
        publishNs += double(std::chrono::nanoseconds(std::chrono::steady_clock::now() - started).count());
        benchmark::DoNotOptimize(changes);
        state.PauseTiming();
        changes = {};
        queue = ScanQueue();
        state.ResumeTiming();
    }
    state.counters["publishMs"] = publishNs / double(state.iterations()) / 1e6;
}
BENCHMARK(BM_ScopeOfNewGroupsPublished)->Arg(3600)->Arg(18000)->Unit(benchmark::kMillisecond);

// What a publication cost when it copied the whole working map.
void BM_WholeMapCopy(benchmark::State& state)
{
    const ScanQueue queue = finishedQueue(int(state.range(0)));
    const std::unordered_map<std::string, GroupScanSnapshot> working = queue.snapshots();
    for (auto _ : state) {
        std::unordered_map<std::string, GroupScanSnapshot> copy = working;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_WholeMapCopy)->Arg(5000)->Arg(20000);

} // namespace

BENCHMARK_MAIN();
