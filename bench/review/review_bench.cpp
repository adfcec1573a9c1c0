// The review screen's per-redraw and per-stack costs: the place line of the
// focused photo (and the one-time build of its region tables), and opening,
// rating through and concluding a stack of 8 photos.
#include <benchmark/benchmark.h>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/manualclock.h"
#include "session/reviewservice.h"
#include "support/benchmarkmain.h"
#include "support/folderphoto.h"
#include "ui/review/placeline.h"
#include "ui/review/stackcompareconclusion.h"
#include "ui/review/stackcomparemodel.h"

namespace {

using namespace pq;

sources::DedupAssetRef photo(int i)
{
    return pq::test::FolderPhoto{
        .number = i, .reference = "file:" + std::to_string(i), .captured = kit::Date{1767225600.0 + i}}
        .make();
}

void BM_RegionTableBuild(benchmark::State& state)
{
    for (auto _ : state) {
        ui::review::RegionNameTable table("de_DE");
        benchmark::DoNotOptimize(table.countryCodeByName().size());
    }
}
BENCHMARK(BM_RegionTableBuild)->Unit(benchmark::kMillisecond);

void BM_PlaceLine(benchmark::State& state)
{
    const ui::review::RegionNameTable table("de_DE");
    const std::optional<std::string> city = "  Lyon ";
    const std::optional<std::string> country = state.range(0) ? "Frankreich" : "FR";
    for (auto _ : state)
        benchmark::DoNotOptimize(ui::review::placeLine(city, country, true, table));
}
BENCHMARK(BM_PlaceLine)->Arg(0)->Arg(1);

// Opens a stack of 8, rates every photo with the model's focus moving on,
// and writes the stack's decision.
void BM_ReviewStackOfEight(benchmark::State& state)
{
    platform::ManualClock clock;
    for (auto _ : state) {
        state.PauseTiming();
        decisions::ReviewDecisionStore store("DEV", clock);
        kit::AssetList members;
        for (int i = 0; i < 8; ++i)
            members.push_back(photo(i));
        const kit::DuplicateStack stack(members, {members[3]}, kit::DuplicateStackKind::burstIdentifier);
        state.ResumeTiming();

        auto model = ui::review::StackCompareModel::make(stack, kit::BrowserListFilter::unranked, &store);
        constexpr decisions::Rating ratings[] = {decisions::Rating::Reject, decisions::Rating::Keep,
                                                 decisions::Rating::Favorite};
        for (int i = 0; i < 8; ++i) {
            store.rate(model->rail()->focusedMember(), ratings[i % 3]);
            model->focusedPhotoRated(true);
        }
        session::ReviewService review({.decisions = &store});
        benchmark::DoNotOptimize(ui::review::StackCompareConclusion(*model).persistDecisions(review));
    }
}
BENCHMARK(BM_ReviewStackOfEight)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return pq::test::runBenchmarks(argc, argv);
}
