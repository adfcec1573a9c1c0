// One change of the review decisions reaching both rails of a host: a
// library scope of 100,000 photos with 5,000 staged rejects and 2,000 kept
// photos behind a real session; each iteration stages a photo of the scope
// (or undoes it) and lets the store announce it, and the host's controller
// turns the scope's lists into row changes of both rails and refreshes its
// destination texts. Everything timed is main-thread work.
#include <memory>
#include <string>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "decidedlibrary.h"
#include "decisions/reviewdecisionstore.h"
#include "support/benchmarkmain.h"
#include "support/storeannouncements.h"
#include "ui/rails/decisionrailscontroller.h"

namespace {

using namespace pq;

constexpr int kScope = 100000;
constexpr int kStaged = 5000;
constexpr int kKept = 2000;

struct Host : pq::bench::DecidedLibrary {
    std::unique_ptr<ui::rails::DecisionRailsController> controller;

    Host() : DecidedLibrary(QStringLiteral("bench.rails"), QStringLiteral("/photos/2026"), kScope)
    {
        for (int i = 0; i < kStaged; ++i)
            store().reject(photos[std::size_t(i * 20)]);
        for (int i = 0; i < kKept; ++i)
            store().keep(photos[std::size_t(i * 20 + 7)], i % 2 == 0);
        controller = std::make_unique<ui::rails::DecisionRailsController>(
            ui::rails::DecisionRailsServices{session, m_defaults.get(), nullptr, nullptr});
        controller->setScopeAssets(photos);
        settle();
    }

    void settle() { pq::test::deliverAnnouncements(store()); }
};

// Made on first use, gone before the application object.
std::unique_ptr<Host> sharedHost;

void BM_StoreChangeReachesBothRailsOfAHost(benchmark::State& state)
{
    if (!sharedHost)
        sharedHost = std::make_unique<Host>();
    Host& host = *sharedHost;
    decisions::ReviewDecisionStore& store = *host.session->decisions().store();
    const auto& fresh = host.photos[1];
    bool forth = true;
    for (auto _ : state) {
        // Staged, then kept: a row leaves one rail and enters the other.
        if (forth)
            store.reject(fresh);
        else
            store.keep(fresh, false);
        host.settle();
        forth = !forth;
    }
    state.counters["rejected"] = host.controller->rejectedAssets()->count();
    state.counters["kept"] = host.controller->keptAssets()->count();
}
BENCHMARK(BM_StoreChangeReachesBothRailsOfAHost)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return pq::test::runBenchmarks(argc, argv, {.release = [] { sharedHost.reset(); }});
}
