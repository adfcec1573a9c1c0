/*
 * Checks how a long asset list is handed over in growing batches, first the sizes at which early
 * batches are cut and then the calls a handler receives. Every batch starts again from the first
 * asset, and the last call alone is marked final. The timing test uses a manual clock to show that
 * the next batch waits until the handler's coroutine has finished.
 */
#include "sources/contracts/progressivebatches.h"

#include <gtest/gtest.h>

#include "platform/core/manualclock.h"
#include "support/assets.h"

namespace pq::sources {
namespace {

using namespace std::chrono_literals;

TEST(ProgressiveBatchLimits, ByTotal)
{
    // A limit counts only when the total is larger than it, so 200 photos give no early batch and
    // 201 give one of 200. The final batch is not listed: 2500 yields {200} and 2501 yields {200,
    // 2500}.
    const std::pair<std::size_t, std::vector<std::size_t>> cases[] = {
        {0, {}},          {1, {}},         {199, {}},          {200, {}},           {201, {200}},
        {2499, {200}},    {2500, {200}},   {2501, {200, 2500}}, {100000, {200, 2500}},
    };
    for (const auto& [total, limits] : cases)
        EXPECT_EQ(progressiveBatchLimits(total), limits) << total;
}

DedupAssetList manyAssets(std::size_t count)
{
    // Every asset is a separate object with its own id, so comparing pointers shows exactly which
    // ones a batch contains.
    DedupAssetList assets;
    for (std::size_t i = 0; i < count; ++i)
        assets.push_back(test::photo("P" + std::to_string(i), static_cast<double>(i)));
    return assets;
}

struct Call {
    std::size_t size;
    bool isFinal;
    // Needed so that vectors of calls can be compared in one expectation.
    bool operator==(const Call&) const = default;
};

TEST(DeliverInProgressiveBatches, CumulativeCallsByTotal)
{
    // An empty list still produces one final call with size 0. A total of 2501 produces three
    // calls, the last adding a single photo.
    const std::pair<std::size_t, std::vector<Call>> cases[] = {
        {0, {{0, true}}},
        {200, {{200, true}}},
        {201, {{200, false}, {201, true}}},
        {2500, {{200, false}, {2500, true}}},
        {2501, {{200, false}, {2500, false}, {2501, true}}},
    };
    for (const auto& [total, expected] : cases) {
        const DedupAssetList all = manyAssets(total);
        std::vector<Call> calls;
        bool cumulative = true;
        auto run = [&]() -> QCoro::Task<> {
            co_await deliverInProgressiveBatches(all, [&](DedupAssetList batch, bool isFinal) -> QCoro::Task<> {
                calls.push_back({batch.size(), isFinal});
                // Compares each batch with the start of the full list, which would expose batches
                // holding only the new photos.
                for (std::size_t i = 0; i < batch.size(); ++i)
                    cumulative = cumulative && batch[i] == all[i];
                co_return;
            });
        };
        QCoro::waitFor(run());
        EXPECT_EQ(calls, expected) << total;
        EXPECT_TRUE(cumulative) << total;
    }
}

TEST(DeliverInProgressiveBatches, WaitsForEachHandlerBeforeGoingOn)
{
    platform::ManualClock clock;
    std::vector<Call> calls;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await deliverInProgressiveBatches(manyAssets(300), [&](DedupAssetList batch, bool isFinal) -> QCoro::Task<> {
            calls.push_back({batch.size(), isFinal});
            co_await clock.sleep(1s);
        });
        done = true;
    };
    // The coroutine starts when called and runs up to the first sleep, so the first batch is
    // already recorded. It is not waited for, because only the clock steps below can move it on.
    run();
    EXPECT_EQ(calls, (std::vector<Call>{{200, false}}));
    // Ends the first handler's sleep, which releases the final batch. That handler sleeps too, so
    // `done` stays false until one more second has passed.
    clock.advance(1s);
    EXPECT_EQ(calls, (std::vector<Call>{{200, false}, {300, true}}));
    EXPECT_FALSE(done);
    clock.advance(1s);
    EXPECT_TRUE(done);
}

} // namespace
} // namespace pq::sources
