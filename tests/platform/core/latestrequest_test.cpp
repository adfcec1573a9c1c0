// A task of the main thread that awaits work uses its owner afterwards only
// for the owner's latest request, and never once the owner ended.
#include "platform/core/latestrequest.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "platform/core/executors.h"
#include "support/qtwait.h"
#include "support/workgate.h"

namespace pq::platform {
namespace {

using test::processEventsUntil;

using HeldWork = test::WorkGate;

// Takes what the gated work gives into `taken`, while the request is still
// the latest of `requests`. `beside`: side by side with the one under way.
QCoro::Task<> takeWhileLatest(LatestRequest* requests, std::vector<int>* taken, std::shared_ptr<HeldWork> gate,
                              int value, bool beside, bool* ended)
{
    // The ticket is taken before the first suspension, and `requests` is not touched after that.
    // Later the ticket alone is asked, which is what allows the owner to be gone by then.
    const LatestRequest::Ticket ticket = beside ? requests->current() : requests->next();
    // The gate and the value are captured by value because the lambda runs on a worker, apart from
    // this coroutine's frame.
    auto working = runDetached(TaskPriority::userInitiated, [gate, value] {
        gate->pass();
        return value;
    });
    const int got = co_await working;
    // `ended` and `taken` are plain variables that the test reads on the main thread, so they are
    // written after the return to it. `ended` is set before the ticket is asked, so the test can
    // also wait for a task whose result is dropped.
    co_await resumeOnMainThread();
    *ended = true;
    if (!ticket)
        co_return;
    taken->push_back(got);
}

TEST(LatestRequest, ATicketHoldsUntilANewerRequestADropOrTheOwnersEnd)
{
    // A newer request, a drop and the owner's end each make an earlier ticket stale; a request
    // made beside it does not.
    enum class Then { nothing, newer, beside, drop, ownerEnds };
    const struct {
        Then then;
        bool holds;
    } cases[] = {
        {Then::nothing, true}, {Then::newer, false},     {Then::beside, true},
        {Then::drop, false},   {Then::ownerEnds, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.then));
        auto owner = std::make_unique<LatestRequest>();
        const LatestRequest::Ticket ticket = owner->next();
        EXPECT_TRUE(ticket.isLatest());
        LatestRequest::Ticket other;
        switch (c.then) {
        case Then::nothing:
            break;
        case Then::newer:
            other = owner->next();
            break;
        case Then::beside:
            other = owner->current();
            break;
        case Then::drop:
            owner->drop();
            break;
        case Then::ownerEnds:
            owner.reset();
            break;
        }
        // In the ownerEnds case the owner has been destroyed by now, so the ticket has to answer
        // without reaching into it.
        EXPECT_EQ(bool(ticket), c.holds);
        // The second ticket holds in both cases. What differs is the first one: false after
        // next(), true after current().
        if (c.then == Then::newer || c.then == Then::beside) {
            EXPECT_TRUE(other.isLatest());
        }
    }
    // A ticket that no owner gave out counts as stale, not as unrestricted.
    EXPECT_FALSE(LatestRequest::Ticket().isLatest());
}

TEST(LatestRequest, OnlyTheLatestOfTheTasksUsesItsOwner)
{
    // The older task ends after the newer one, and is dropped all the same.
    LatestRequest owner;
    std::vector<int> taken;
    auto older = std::make_shared<HeldWork>();
    auto newer = std::make_shared<HeldWork>();
    bool olderEnded = false;
    bool newerEnded = false;
    spawn(takeWhileLatest(&owner, &taken, older, 1, false, &olderEnded));
    // The older work is already on its worker, held at its gate, when the newer request is made.
    // The newer one can then finish first.
    ASSERT_TRUE(processEventsUntil([&] { return older->entered.load(); }));
    spawn(takeWhileLatest(&owner, &taken, newer, 2, false, &newerEnded));
    newer->open = true;
    ASSERT_TRUE(processEventsUntil([&] { return newerEnded; }));
    older->open = true;
    ASSERT_TRUE(processEventsUntil([&] { return olderEnded; }));
    // The older task did end with its value 1, but its ticket was stale after the second next(),
    // so 2 stands alone.
    EXPECT_EQ(taken, std::vector<int>{2});

    // Side by side, both are taken.
    auto first = std::make_shared<HeldWork>();
    auto second = std::make_shared<HeldWork>();
    // Both gates are open from the start, so the workers decide which task ends first. The result
    // is sorted below for that reason.
    first->open = second->open = true;
    bool firstEnded = false;
    bool secondEnded = false;
    spawn(takeWhileLatest(&owner, &taken, first, 3, false, &firstEnded));
    // `beside` makes this task take current(), which leaves the ticket of the task before it
    // valid. With next() the 3 could be lost.
    spawn(takeWhileLatest(&owner, &taken, second, 4, true, &secondEnded));
    ASSERT_TRUE(processEventsUntil([&] { return firstEnded && secondEnded; }));
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, (std::vector<int>{2, 3, 4}));
}

TEST(LatestRequest, AnOwnerDestroyedWhileItsTaskWaitsIsNotUsed)
{
    auto owner = std::make_unique<LatestRequest>();
    std::vector<int> taken;
    auto gate = std::make_shared<HeldWork>();
    bool ended = false;
    spawn(takeWhileLatest(owner.get(), &taken, gate, 1, false, &ended));
    // The work is started after the ticket is taken, so once it has entered the gate the task no
    // longer needs the raw owner pointer, and the owner may go.
    ASSERT_TRUE(processEventsUntil([&] { return gate->entered.load(); }));
    owner.reset();
    gate->open = true;
    ASSERT_TRUE(processEventsUntil([&] { return ended; }));
    // The task itself ran to its end, as `ended` shows; what it skipped was the use of the owner's
    // data.
    EXPECT_TRUE(taken.empty());
}

} // namespace
} // namespace pq::platform
