// A root level over 100,000 photos in 1,000 groups registered with a real
// session: the status patch's worker part (group rows from the session's
// published map) and its main-thread part (overlay, sort, display caches and
// the row list's diff) apart, the whole patch from schedule to shown rows,
// and the row list's update of 2,000 rows with 10 changed, diffed against a
// reset.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "decisions/reviewdecisionstore.h"
#include "platform/power/fakepowermonitor.h"
#include "session/pelloquintsession.h"
#include "support/benchmarkmain.h"
#include "support/libraryphoto.h"
#include "support/sessionsurroundings.h"
#include "ui/common/settings.h"
#include "ui/list/browserlevellisting.h"
#include "ui/list/browserlevelmodel.h"
#include "ui/list/browserlevelpipeline.h"
#include "ui/list/browserlevelstructure.h"
#include "ui/list/browserrows.h"
#include "ui/list/support/fakelevelsource.h"

namespace {

using namespace pq;
using kit::BrowserRow;

void runEventsUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// 100,000 photos in 1,000 days of 100, each day a root group registered with
// the session (not analysed: the scan is paused); 5,000 photos kept.
struct Rig : pq::test::SessionSurroundings {
    ui::list::test::FakeLevelSource source;
    std::unique_ptr<ui::Settings> settings;
    std::unique_ptr<ui::list::ListOptions> options;
    std::unique_ptr<ui::list::BrowserLevelModel> root;

    Rig()
    {
        m_power.setPowerSupplies(platform::FakePowerMonitor::desktopOnMains());
        source.m_session = session::PelloquintSession::make(QStringLiteral("bench.level"), nullptr, environment());
        sources::DedupAssetList photos;
        std::vector<kit::BrowserAssetGroup> groups;
        std::vector<session::PelloquintSession::ScanGroupRegistration> registrations;
        for (int d = 0; d < 1000; ++d) {
            sources::DedupAssetList day;
            for (int i = 0; i < 100; ++i) {
                auto photo = pq::test::LibraryPhoto{"p" + std::to_string(d) + "-" + std::to_string(i),
                                                    1.6e9 + d * 86400.0 + i}
                                 .make();
                photos.push_back(photo);
                day.push_back(photo);
            }
            const std::string id = "day:" + std::to_string(d);
            groups.emplace_back(sources::toKitAssets(day), std::string("Day"), id);
            session::PelloquintSession::ScanGroupRegistration registration;
            registration.id = id;
            registration.title = QStringLiteral("Day");
            registration.start = day.front()->creationDate();
            registration.end = day.back()->creationDate();
            registration.assets = std::move(day);
            registrations.push_back(std::move(registration));
        }
        std::reverse(groups.begin(), groups.end());
        source.setAssets(photos);
        source.publishRootGroups(std::move(groups), kit::BrowserRegroupAxis::kitDefault);
        session::PelloquintSession& owner = *source.m_session;
        owner.setScanGroups(std::move(registrations), std::nullopt);
        owner.scan().pauseBackgroundScan();
        for (std::size_t i = 0; i < photos.size(); i += 20)
            owner.decisions().store()->keep(photos[i], false);
        settings = std::make_unique<ui::Settings>(*m_defaults, m_clock);
        options = std::make_unique<ui::list::ListOptions>(*settings);
        ui::list::BrowserLevelEnvironment env;
        env.library = &source;
        env.options = options.get();
        env.clock = &m_clock;
        env.helpDefaults = m_defaults.get();
        root = ui::list::BrowserLevelModel::makeRoot(env, "Library");
        runEventsUntil([&] { return root->pipeline()->appliedPatchCount() >= 1; });
    }
};

Rig& rig()
{
    static Rig* instance = new Rig; // outlives the benchmarks; the process ends with them
    return *instance;
}

void BM_PatchWorker(benchmark::State& state)
{
    Rig& r = rig();
    const session::GroupScanMap scans = r.source.m_session->groupScans();
    std::vector<BrowserRow> rows;
    for (auto _ : state) {
        rows = ui::list::groupRows(r.root->structure()->structureGroups(), scans);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_PatchWorker)->Unit(benchmark::kMillisecond);

// Rows handed in as a patch would hand them, compared here with the level's
// rows and indexed (which a real patch does on its worker); ten rows differ
// from one pass to the next.
void BM_PatchMain(benchmark::State& state)
{
    Rig& r = rig();
    const std::vector<BrowserRow> base = ui::list::groupRows(r.root->structure()->structureGroups(), r.source.m_session->groupScans());
    std::vector<BrowserRow> changed = base;
    for (std::size_t i = 0; i < 10; ++i)
        changed[i * 97].title += " (2)";
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<BrowserRow> rows = flip ? changed : base;
        flip = !flip;
        state.ResumeTiming();
        r.root->pipeline()->applyPatchRows(std::move(rows));
    }
    state.counters["shown"] = double(r.root->listing()->displayRows().size());
}
BENCHMARK(BM_PatchMain)->Unit(benchmark::kMillisecond);

// Its parts: the overlay and sort (into allRows), then the display caches
// and the row list.
void BM_PatchMainOverlay(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state)
        r.root->listing()->applyDecisionOverlay();
}
BENCHMARK(BM_PatchMainOverlay)->Unit(benchmark::kMillisecond);

void BM_PatchMainDisplay(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state)
        r.root->listing()->recomputeDisplayCaches();
}
BENCHMARK(BM_PatchMainDisplay)->Unit(benchmark::kMillisecond);

// From an immediate schedule to the rows shown, through the worker pool and
// back.
void BM_PatchScheduleToShown(benchmark::State& state)
{
    Rig& r = rig();
    double mainNs = 0;
    for (auto _ : state) {
        const auto before = r.root->pipeline()->appliedPatchCount();
        r.root->pipeline()->scheduleStatusPatch(true);
        runEventsUntil([&] { return r.root->pipeline()->appliedPatchCount() > before; });
        mainNs += double(r.root->pipeline()->lastPatchApplyTime().count());
    }
    // The main thread's share: from the worker's result to the rows shown.
    state.counters["mainMs"] = mainNs / double(state.iterations()) / 1e6;
}
BENCHMARK(BM_PatchScheduleToShown)->Unit(benchmark::kMillisecond);

std::vector<BrowserRow> twoThousandRows(int variant)
{
    std::vector<BrowserRow> rows;
    for (int i = 0; i < 2000; ++i) {
        BrowserRow row;
        row.id = "row" + std::to_string(i);
        row.title = "Row";
        row.memberCount = 10;
        row.memberAssetURIs = std::vector<std::string>(10, row.id + "/photo");
        if (i % 200 == 0)
            row.recoverableCount = variant;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The row list given 2,000 rows with 10 changed: diffed (Arg 0) or reset
// by a new epoch (Arg 1). The rows are shared as a level shares them: the
// 1,990 that stay are the same rows in both lists.
void BM_RowListUpdate(benchmark::State& state)
{
    ui::list::BrowserRowListModel model;
    const ui::list::SharedRows a = ui::list::shareRows(twoThousandRows(1));
    ui::list::SharedRows b = a;
    const std::vector<BrowserRow> changed = twoThousandRows(2);
    for (std::size_t i = 0; i < b.size(); i += 200)
        b[i] = std::make_shared<const BrowserRow>(changed[i]);
    int epoch = 0;
    model.setRows(a, epoch);
    bool flip = false;
    std::int64_t signals = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++signals; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++signals; });
    for (auto _ : state) {
        state.PauseTiming();
        ui::list::SharedRows rows = flip ? a : b;
        flip = !flip;
        if (state.range(0) == 1)
            ++epoch;
        state.ResumeTiming();
        model.setRows(std::move(rows), epoch);
    }
    state.counters["signalsPerUpdate"] = double(signals) / double(state.iterations());
}
BENCHMARK(BM_RowListUpdate)->ArgName("reset")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The rig outlives the benchmarks: the process ends without tearing the
    // statics down under it.
    std::_Exit(pq::test::runBenchmarks(argc, argv));
}
