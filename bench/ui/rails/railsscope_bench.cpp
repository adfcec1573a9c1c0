// The review's rails made for the next stack of a group: the group's photos
// are the rails' scope (1,000, 10,000 or 98,000 of them, as at the root of a
// folder that large), behind a real session whose store holds 100 staged and
// 40 kept photos, all among the library's first 2,000. Each iteration makes
// the rails of one stack as the review does when it moves on: a new
// controller given the group's uris and the open stack's live lists, its
// rails filled. The group is the library's first photos (its rails show the
// decisions) or its last (they show none: the scope alone); its scope is made
// for each stack, or made once and shared by the stacks of the group, as the
// review's queue keeps it. Everything timed is main-thread work; how it grows
// with the group is what is read.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "decidedlibrary.h"
#include "support/benchmarkmain.h"
#include "support/storeannouncements.h"
#include "ui/rails/decisionrailscontroller.h"

namespace {

using namespace pq;

constexpr int kLargest = 98000;
constexpr int kLibrary = 100000;
constexpr int kStackSize = 4;

struct Group : pq::bench::DecidedLibrary {
    Group() : DecidedLibrary(QStringLiteral("bench.railsscope"), QStringLiteral("/photos/big"), kLibrary)
    {
        for (int i = 0; i < 2000; i += 20)
            store().reject(photos[std::size_t(i)]);
        for (int i = 7; i < 2000; i += 50)
            store().keep(photos[std::size_t(i)], false);
        pq::test::deliverAnnouncements(store());
    }
};

// Made on first use, gone before the application object.
std::unique_ptr<Group> sharedGroup;

void railsOfTheNextStack(benchmark::State& state, bool decided, bool shared)
{
    if (!sharedGroup)
        sharedGroup = std::make_unique<Group>();
    Group& group = *sharedGroup;
    const auto size = std::size_t(state.range(0));
    const std::size_t start = decided ? 0 : kLibrary - size;
    const std::vector<std::string> groupURIs(group.uris.begin() + std::ptrdiff_t(start),
                                             group.uris.begin() + std::ptrdiff_t(start + size));
    const std::shared_ptr<const ui::rails::RailsScope> groupScope = ui::rails::RailsScope::make(groupURIs);
    std::size_t stack = 0;
    for (auto _ : state) {
        // The next stack's photos, in the group.
        const std::size_t first = start + (stack++ * kStackSize * 13) % (size - kStackSize);
        sources::DedupAssetList members(group.photos.begin() + std::ptrdiff_t(first),
                                        group.photos.begin() + std::ptrdiff_t(first + kStackSize));
        std::vector<std::string> memberURIs;
        for (const auto& photo : members)
            memberURIs.push_back(photo->uri());
        ui::rails::DecisionRailsController rails(
            ui::rails::DecisionRailsServices{group.session, &group.session->defaults(), nullptr, nullptr});
        if (shared) {
            rails.setScope(groupScope);
        } else {
            std::vector<std::string> scope = groupURIs;
            scope.insert(scope.end(), memberURIs.begin(), memberURIs.end());
            rails.setScopeURIs(std::move(scope));
        }
        rails.setLiveMembers(memberURIs);
        rails.setLiveRejected(sources::DedupAssetList{});
        rails.setLiveKept(members);
        benchmark::DoNotOptimize(rails.rejectedAssets()->count());
        benchmark::DoNotOptimize(rails.keptAssets()->count());
    }
    state.counters["group"] = double(size);
}

void BM_RailsOfTheNextStackOfADecidedGroup(benchmark::State& state)
{
    railsOfTheNextStack(state, true, false);
}
BENCHMARK(BM_RailsOfTheNextStackOfADecidedGroup)->Arg(1000)->Arg(10000)->Arg(kLargest)->Unit(benchmark::kMillisecond);

void BM_RailsOfTheNextStackOfAGroupWithoutDecisions(benchmark::State& state)
{
    railsOfTheNextStack(state, false, false);
}
BENCHMARK(BM_RailsOfTheNextStackOfAGroupWithoutDecisions)->Arg(1000)->Arg(10000)->Arg(kLargest)->Unit(benchmark::kMillisecond);

void BM_RailsOfTheNextStackSharingItsDecidedGroupsScope(benchmark::State& state)
{
    railsOfTheNextStack(state, true, true);
}
BENCHMARK(BM_RailsOfTheNextStackSharingItsDecidedGroupsScope)->Arg(1000)->Arg(10000)->Arg(kLargest)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return pq::test::runBenchmarks(argc, argv, {.release = [] { sharedGroup.reset(); }});
}
