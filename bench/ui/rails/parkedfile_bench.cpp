// A decisions file read before the photos were listed: 98,000 decisions
// parked (every tenth staged, the others kept), then resolved on a worker
// once the library's photos are known and taken in by the store under a
// library-wide rails host. Timed apart: the store's take-in turn, its
// announcement turn, and the turns after until both rails hold their rows.
#include <algorithm>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include "decidedlibrary.h"
#include "decisions/reviewdecisionstore.h"
#include "support/benchmarkmain.h"
#include "support/storeannouncements.h"
#include "ui/rails/decisionrailscontroller.h"

namespace {

using namespace pq;

constexpr int kLibrary = 98000;

void BM_ParkedFileReachesBothRailsOfAHost(benchmark::State& state)
{
    decisions::ReviewDecisionsEnvelope envelope;
    envelope.seqCounter = kLibrary;
    double takeMs = 0;
    double announceMs = 0;
    double laterMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pq::bench::DecidedLibrary library(QStringLiteral("bench.rails.parked"), QStringLiteral("/photos/2025"),
                                          kLibrary);
        decisions::ReviewDecisionStore& store = library.store();
        if (envelope.assets.empty()) {
            for (int i = 0; i < kLibrary; ++i) {
                envelope.assets.push_back({decisions::DecisionIdentity::of(*library.photos[std::size_t(i)], {}),
                                           i % 10 == 9 ? -1 : 0, std::uint64_t(kLibrary - i),
                                           kit::Date{1767225600.0 + i}, "OTHER", false});
            }
        }
        store.applyEnvelope(envelope, {});
        auto controller = std::make_unique<ui::rails::DecisionRailsController>(
            ui::rails::DecisionRailsServices{library.session, library.m_defaults.get(), nullptr, nullptr});
        controller->setScopeAssets(library.photos);
        pq::test::deliverAnnouncements(store);
        QCoreApplication::processEvents();
        const auto index = decisions::ReviewDecisionStore::makeResolvingIndex(library.photos, {}, {});
        const auto snapshot = store.parkedSnapshot();
        auto resolved = decisions::ReviewDecisionStore::prepareParked(*snapshot, *index, {}, "BENCH", store.clock());
        // None of the photos had a live decision when the pass began.
        const sources::DedupAssetList decided;
        state.ResumeTiming();
        QElapsedTimer turn;
        turn.start();
        store.resolveParkedDecisions(library.photos, {}, {}, *index, &decided, *resolved, snapshot);
        takeMs = std::max(takeMs, turn.nsecsElapsed() / 1e6);
        turn.restart();
        pq::test::deliverAnnouncements(store);
        announceMs = std::max(announceMs, turn.nsecsElapsed() / 1e6);
        // The rows a worker lays out land in later turns.
        while (controller->isRefreshing()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            turn.restart();
            QCoreApplication::processEvents();
            laterMs = std::max(laterMs, turn.nsecsElapsed() / 1e6);
        }
        state.PauseTiming();
        state.counters["kept"] = controller->keptAssets()->count();
        state.counters["rejected"] = controller->rejectedAssets()->count();
        controller.reset();
        resolved.reset();
        state.ResumeTiming();
    }
    state.counters["takeInMs"] = takeMs;
    state.counters["announceMs"] = announceMs;
    state.counters["laterTurnMs"] = laterMs;
}
BENCHMARK(BM_ParkedFileReachesBothRailsOfAHost)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    return pq::test::runBenchmarks(argc, argv);
}
