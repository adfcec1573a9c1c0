// The browser model's scope load and source changes at library scale, on the
// main thread's side:
//  - a load of 100,000 photos handed over in one final batch, and an
//    in-place change of 200 entries (100 removed, 100 added) to them: the
//    longest single stretch the main thread spent on one event (what the
//    window would stall for) and the main thread's CPU time over the whole
//    operation, both as counters;
//  - the publication of the list alone (list and index) on the main thread;
//  - the trees of 2,500 and 100,000 photos (built on the pools).
//
//   build/bench/ui/browser/scopeloading_bench
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "bench/support/threadtime.h"
#include "kit/browsergroups.h"
#include "session/scanqueue.h"
#include "sources/catalog/photosourcecatalog.h"
#include "support/benchmarkmain.h"
#include "support/imagesources.h"
#include "support/libraryphoto.h"
#include "ui/browser/librarybrowsermodel.h"
#include "session/scope/support/scopeworld.h"

namespace {

using namespace pq;
using bench::threadCpuMs;
using session::LibraryScope;
using Steady = std::chrono::steady_clock;

// Times every event the main thread handles; the longest is the longest
// stall a window would see.
class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        const auto start = Steady::now();
        const bool handled = QCoreApplication::notify(receiver, event);
        longest = std::max(longest, Steady::now() - start);
        return handled;
    }
    Steady::duration longest{};
};

TimedApplication& application()
{
    return *static_cast<TimedApplication*>(QCoreApplication::instance());
}

sources::DedupAssetList library(int count, const std::string& prefix = "asset-", double start = 1.56e9)
{
    sources::DedupAssetList assets;
    assets.reserve(std::size_t(count));
    double t = start;
    for (int i = 0; i < count; ++i) {
        t += (i % 5 == 0) ? 4.0 * 3600.0 : 2.0;
        assets.push_back(pq::test::LibraryPhoto{.id = prefix + std::to_string(i),
                                                .seconds = t,
                                                .location = kit::GeoLocation{45.76 + (i % 7) * 0.001, 4.84, 5.0},
                                                .width = 0,
                                                .height = 0}
                             .make());
    }
    return assets;
}

const sources::DedupAssetList& hundredThousand()
{
    static const sources::DedupAssetList assets = library(100'000);
    return assets;
}

void runUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A model over a scripted source; its session's analysis waits for images
// that never come, so the scan adds nothing to what is measured.
struct Rig : session::scopetest::ScopeWorld {
    std::shared_ptr<pq::test::ScriptedSource> source = session::scopetest::scriptedLibrary();
    pq::test::HeldImages images;

    Rig()
    {
        makeModel(std::make_shared<sources::PhotoSourceCatalog>(std::vector<std::shared_ptr<sources::PhotoSource>>{source}),
                  images.source());
    }
    ~Rig()
    {
        images.release();
        if (!releaseModel())
            std::fputs("scopeloading_bench: a task still holds the model\n", stderr);
    }

    void load(const sources::DedupAssetList& assets)
    {
        source->loads.script(pq::test::ScriptedLoads::batches({{assets, true}}));
        bool done = false;
        auto body = [](std::shared_ptr<LibraryScope> m, bool* flag) -> QCoro::Task<> {
            auto loading = m->loader().loadAssets();
            co_await std::move(loading);
            *flag = true;
        };
        auto task = body(m_model, &done);
        runUntil([&] { return done && !m_model->loader().isExpandingScopeTree(); });
        // The tasks the load started (indexing, cloud identity).
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
};

void BM_LoadOfAHundredThousandInOneFinalBatch(benchmark::State& state)
{
    double longestMs = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<Rig>();
        application().longest = {};
        const double cpuBefore = threadCpuMs();
        state.ResumeTiming();
        rig->load(hundredThousand());
        state.PauseTiming();
        cpuMs = threadCpuMs() - cpuBefore;
        longestMs = std::chrono::duration<double, std::milli>(application().longest).count();
        rig.reset();
        state.ResumeTiming();
    }
    state.counters["longestMainThreadEventMs"] = longestMs;
    state.counters["mainThreadCpuMs"] = cpuMs;
}
BENCHMARK(BM_LoadOfAHundredThousandInOneFinalBatch)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChangeOfTwoHundredEntries(benchmark::State& state)
{
    Rig rig;
    rig.load(hundredThousand());
    double longestMs = 0;
    double cpuMs = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto& shown = rig.m_model->assets();
        sources::PhotoSourceChange change;
        for (std::size_t i = 0; i < 100; ++i)
            change.removedURIs.push_back(shown[i * 997 % shown.size()]->uri());
        change.inserted = library(100, "new-" + std::to_string(round++) + "-", 1.7e9);
        application().longest = {};
        const double cpuBefore = threadCpuMs();
        state.ResumeTiming();
        bool done = false;
        auto body = [](std::shared_ptr<LibraryScope> m, sources::PhotoSourceChange c, bool* flag) -> QCoro::Task<> {
            auto applying = m->sourceChanges().applySourceChange(std::move(c));
            co_await std::move(applying);
            *flag = true;
        };
        auto task = body(rig.m_model, std::move(change), &done);
        runUntil([&] { return done; });
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        state.PauseTiming();
        cpuMs = threadCpuMs() - cpuBefore;
        longestMs = std::chrono::duration<double, std::milli>(application().longest).count();
        state.ResumeTiming();
    }
    state.counters["longestMainThreadEventMs"] = longestMs;
    state.counters["mainThreadCpuMs"] = cpuMs;
}
BENCHMARK(BM_ChangeOfTwoHundredEntries)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PublishListOfAHundredThousand(benchmark::State& state)
{
    Rig rig;
    for (auto _ : state) {
        rig.m_model->setAssets(hundredThousand());
        benchmark::DoNotOptimize(rig.m_model->assetByURI().size());
    }
}
BENCHMARK(BM_PublishListOfAHundredThousand)->Unit(benchmark::kMillisecond);

// The session's share of a publication: taking the tree of 100,000 photos
// as a regroup of the scope it already shows.
void BM_SessionRegroupOfAHundredThousand(benchmark::State& state)
{
    Rig rig;
    const auto& all = hundredThousand();
    const auto tree = kit::AssetClusterNode::build(kit::AssetList(all.begin(), all.end()), kit::browserClusterOptions());
    auto session = rig.m_model->pelloquintSession();
    session->beginScope(tree, std::string("scope.recents"));
    for (auto _ : state)
        session->regroupScope(tree, std::string("scope.recents"));
}
BENCHMARK(BM_SessionRegroupOfAHundredThousand)->Unit(benchmark::kMillisecond);

// The final batch of a load: the scope showed the newest 2,500 photos and
// now takes the tree of all 100,000, most of its groups new. Argument 1:
// the order comes with the new groups' snapshots made ahead, as the scope
// loader makes it beside the tree; 0: a bare order.
void BM_SessionRegroupGrowingToAHundredThousand(benchmark::State& state)
{
    const bool prepared = state.range(0) != 0;
    Rig rig;
    const auto& all = hundredThousand();
    const auto tree = kit::AssetClusterNode::build(kit::AssetList(all.begin(), all.end()), kit::browserClusterOptions());
    const auto head = kit::AssetClusterNode::build(kit::AssetList(all.begin(), all.begin() + 2500),
                                                   kit::browserClusterOptions());
    auto session = rig.m_model->pelloquintSession();
    const auto items = session::PelloquintSession::scopeWorkItems(tree);
    state.counters["groups"] = double(items.size());
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        session->beginScope(head, std::string("scope.recents"));
        auto copy = session::ScanOrder::of(items);
        if (prepared)
            session::ScanQueue::prepare(copy, session->groupScans());
        const double cpuBefore = threadCpuMs();
        state.ResumeTiming();
        session->regroupScope(std::move(copy), std::string("scope.recents"));
        state.PauseTiming();
        cpuMs = std::max(cpuMs, threadCpuMs() - cpuBefore);
        state.ResumeTiming();
    }
    state.counters["mainThreadCpuMsMax"] = cpuMs;
}
BENCHMARK(BM_SessionRegroupGrowingToAHundredThousand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The session sending the groups that held 100 removed photos back.
void BM_SessionDropsRemovedPhotos(benchmark::State& state)
{
    Rig rig;
    const auto& all = hundredThousand();
    const auto tree = kit::AssetClusterNode::build(kit::AssetList(all.begin(), all.end()), kit::browserClusterOptions());
    auto session = rig.m_model->pelloquintSession();
    session->beginScope(tree, std::string("scope.recents"));
    std::vector<std::string> removed;
    for (std::size_t i = 0; i < 100; ++i)
        removed.push_back(all[i * 997]->uri());
    for (auto _ : state)
        session->dropRemovedAssets(removed);
}
BENCHMARK(BM_SessionDropsRemovedPhotos)->Unit(benchmark::kMillisecond);

void BM_Tree(benchmark::State& state)
{
    const auto& all = hundredThousand();
    const kit::AssetList assets(all.begin(), all.begin() + state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(kit::AssetClusterNode::build(assets, kit::browserClusterOptions()));
}
BENCHMARK(BM_Tree)->Arg(2500)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return pq::test::runBenchmarks<TimedApplication>(argc, argv);
}
