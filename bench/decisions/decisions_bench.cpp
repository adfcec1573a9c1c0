// Two machines' decisions (20,000 each, half of them about the same photos)
// merged, then resolved against a library of 50,000 photos.
#include <benchmark/benchmark.h>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/clock.h"
#include "support/benchmarkmain.h"
#include "support/folderphoto.h"

namespace {

using namespace pq;

// The envelopes cover photos 0 to 19,999 and 10,000 to 29,999, so 10,000 photos are decided in
// both and the last 20,000 in neither.
constexpr int kPhotos = 50000;
constexpr int kDecisions = 20000;
constexpr double kT = 1767225600.0;

sources::DedupAssetRef photo(int i)
{
    return pq::test::FolderPhoto{.number = i, .reference = "file:" + std::to_string(i)}.make();
}

// Needs `photos` to hold at least first + kDecisions entries, as the index is not checked.
decisions::ReviewDecisionsEnvelope envelope(const sources::DedupAssetList& photos, int first, const std::string& device)
{
    decisions::ReviewDecisionsEnvelope out;
    out.sourceId = "local.folders";
    out.deviceId = device;
    out.updatedAt = kit::Date{kT};
    out.seqCounter = kDecisions;
    for (int i = 0; i < kDecisions; ++i) {
        // Rating and time follow from the photo's index, the sequence number from its place in the
        // envelope. For a shared photo the two devices thus agree on rating and time but not on
        // sequence: photo 10,000 has 10,001 from A and 1 from B.
        const int index = first + i;
        out.assets.push_back({decisions::DecisionIdentity::of(*photos[index], {}), index % 3 - 1,
                              static_cast<std::uint64_t>(i + 1), kit::Date{kT + index % 50}, device, index % 17 == 0});
    }
    // One stack of three neighbouring photos in every 40, 500 in all. The second envelope starts
    // at a multiple of 40, so 250 stacks have the same members in both, though their times can
    // differ: the stack at photo 10,000 is 4 s past kT in A and 0 s in B.
    for (int i = 0; i + 3 < kDecisions; i += 40) {
        decisions::PersistedStackRecord record;
        record.decision.kind = decisions::PersistedStackDecision::Kind::acceptedRecommended;
        for (int m = 0; m < 3; ++m)
            record.memberIdentities.push_back(decisions::DecisionIdentity::of(*photos[first + i + m], {}));
        record.recommendedIdentities = {record.memberIdentities.front()};
        // The key is computed from the members, so they must be filled in first.
        record.stackKey = decisions::stackKey(record.memberIdentities);
        record.updatedAt = kit::Date{kT + i % 7};
        record.updatedByDeviceId = device;
        out.stacks.push_back(std::move(record));
    }
    return out;
}

void BM_MergeAndResolve(benchmark::State& state)
{
    sources::DedupAssetList photos;
    for (int i = 0; i < kPhotos; ++i)
        photos.push_back(photo(i));
    const auto first = envelope(photos, 0, "A");
    const auto second = envelope(photos, kDecisions / 2, "B");
    // One store serves all iterations, so from the second on the merge is applied over decisions
    // that are already there.
    decisions::ReviewDecisionStore store("DEV", platform::Clock::system());
    for (auto _ : state) {
        const auto merged = decisions::mergeReviewDecisionEnvelopes(first, second);
        store.applyEnvelope(merged, photos);
        benchmark::DoNotOptimize(store.pendingDeleteOrder().size());
    }
}
BENCHMARK(BM_MergeAndResolve)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same input without applying it to a store; the difference from BM_MergeAndResolve is roughly
// the cost of resolving.
void BM_MergeOnly(benchmark::State& state)
{
    sources::DedupAssetList photos;
    for (int i = 0; i < kPhotos; ++i)
        photos.push_back(photo(i));
    const auto first = envelope(photos, 0, "A");
    const auto second = envelope(photos, kDecisions / 2, "B");
    for (auto _ : state)
        benchmark::DoNotOptimize(decisions::mergeReviewDecisionEnvelopes(first, second).assets.size());
}
BENCHMARK(BM_MergeOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return pq::test::runBenchmarks(argc, argv);
}
