// One change of the review decisions reaching the rejected rail: a library
// scope of 100,000 photos with 5,000 staged rejects; each iteration makes one
// change in the store (a new reject, an undo, or a photo rejected again),
// lets the store announce it, and hands the scope's staged rejects to the
// rail's list model, which turns them into row changes. Everything timed is
// main-thread work. A second run adds the destination texts that watch the
// same list.
#include <memory>
#include <string>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/clock.h"
#include "platform/core/defaultsstore.h"
#include "support/benchmarkmain.h"
#include "support/folderphoto.h"
#include "support/storeannouncements.h"
#include "ui/rails/decisionassetlistmodel.h"
#include "ui/rails/rejectdestinationtexts.h"

namespace {

using namespace pq;

constexpr int kScope = 100000;
constexpr int kStaged = 5000;

struct Library {
    sources::DedupAssetList photos;
    decisions::ReviewDecisionStore::URISet scope;
    decisions::ReviewDecisionStore store{"BENCH", platform::Clock::system()};
    ui::rails::DecisionAssetListModel rejected;

    Library()
    {
        photos.reserve(kScope + 1);
        for (int i = 0; i <= kScope; ++i)
            photos.push_back(pq::test::FolderPhoto{.number = i, .folder = QStringLiteral("/photos/2026")}.make());
        for (int i = 0; i < kScope; ++i)
            scope.insert(photos[std::size_t(i)]->uri());
        // Every 20th photo of the scope is staged.
        for (int i = 0; i < kStaged; ++i)
            store.reject(photos[std::size_t(i * 20)]);
        QObject::connect(&store, &decisions::ReviewDecisionStore::pendingDeleteOrderChanged, &rejected,
                         [this] { rejected.setAssets(store.rejectedAssets(scope)); });
        settle();
        rejected.setAssets(store.rejectedAssets(scope));
    }

    void settle() { pq::test::deliverAnnouncements(store); }
};

Library& library()
{
    static Library shared;
    return shared;
}

enum class Change { newReject, undo, rejectedAgain };

void runChanges(benchmark::State& state, Change change)
{
    Library& lib = library();
    const auto& fresh = lib.photos[1];     // in the scope, never staged
    const auto& middle = lib.photos[2500 * 20];
    bool forth = true;
    for (auto _ : state) {
        switch (change) {
        case Change::newReject:
            // Staged at the front, then undone: one insert or one removal.
            if (forth)
                lib.store.reject(fresh);
            else
                lib.store.clearReject(fresh->uri());
            break;
        case Change::undo:
            // A photo in the middle undone, then staged again (at the front).
            if (forth)
                lib.store.clearReject(middle->uri());
            else
                lib.store.reject(middle);
            break;
        case Change::rejectedAgain:
            // The oldest staged photo rejected again moves from the end to
            // the front.
            lib.store.reject(lib.rejected.entries().back().asset);
            break;
        }
        lib.settle();
        forth = !forth;
    }
    state.counters["rows"] = lib.rejected.rowCount();
}

void BM_StoreChangeReachesRailModel_NewReject(benchmark::State& state)
{
    runChanges(state, Change::newReject);
}
BENCHMARK(BM_StoreChangeReachesRailModel_NewReject)->Unit(benchmark::kMillisecond);

void BM_StoreChangeReachesRailModel_UndoInTheMiddle(benchmark::State& state)
{
    runChanges(state, Change::undo);
}
BENCHMARK(BM_StoreChangeReachesRailModel_UndoInTheMiddle)->Unit(benchmark::kMillisecond);

void BM_StoreChangeReachesRailModel_RejectedAgain(benchmark::State& state)
{
    runChanges(state, Change::rejectedAgain);
}
BENCHMARK(BM_StoreChangeReachesRailModel_RejectedAgain)->Unit(benchmark::kMillisecond);

void BM_StoreChangeReachesRailModelAndTexts(benchmark::State& state)
{
    Library& lib = library();
    auto defaults = platform::DefaultsStore::inMemory();
    ui::rails::RejectDestinationTexts texts(*defaults);
    texts.setAssets(&lib.rejected);
    runChanges(state, Change::newReject);
    texts.setAssets(nullptr);
}
BENCHMARK(BM_StoreChangeReachesRailModelAndTexts)->Unit(benchmark::kMillisecond);

// The model alone: the scope's 5,000 staged rejects with one new at the front.
void BM_ModelDiffOnly(benchmark::State& state)
{
    Library& lib = library();
    const sources::DedupAssetList base = lib.store.rejectedAssets(lib.scope);
    sources::DedupAssetList withNew = base;
    withNew.insert(withNew.begin(), lib.photos[1]);
    ui::rails::DecisionAssetListModel model;
    model.setAssets(base);
    bool forth = true;
    for (auto _ : state) {
        model.setAssets(forth ? withNew : base);
        forth = !forth;
    }
}
BENCHMARK(BM_ModelDiffOnly)->Unit(benchmark::kMillisecond);

void BM_ScopedRejectsOnly(benchmark::State& state)
{
    Library& lib = library();
    for (auto _ : state)
        benchmark::DoNotOptimize(lib.store.rejectedAssets(lib.scope));
}
BENCHMARK(BM_ScopedRejectsOnly)->Unit(benchmark::kMillisecond);

void BM_StoreOnly(benchmark::State& state)
{
    Library& lib = library();
    const auto& fresh = lib.photos[1];
    bool forth = true;
    for (auto _ : state) {
        if (forth)
            lib.store.reject(fresh);
        else
            lib.store.clearReject(fresh->uri());
        forth = !forth;
    }
}
BENCHMARK(BM_StoreOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return pq::test::runBenchmarks(argc, argv);
}
