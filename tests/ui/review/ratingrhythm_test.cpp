// Rating keys pressed in rhythm, one photo at a time, on the manual clock:
// every press rates the photo the screen shows at that moment, in order,
// also while the rated photo before it still slides away; a press while the
// finished stack waits to move on opens the next stack at once and that
// screen says the key rated nothing.
#include "ui/review/stackreviewcontroller.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "reviewfakes.h"
#include "reviewfixtures.h"

namespace pq::ui::review {
namespace {

using decisions::Rating;
using C = StackCompareKeyCommand;
using namespace std::chrono_literals;
using namespace testing;

class RatingRhythmTest : public ::testing::Test {
protected:
    platform::ManualClock clock;
    std::unique_ptr<platform::DefaultsStore> defaults = platform::DefaultsStore::inMemory();
    std::unique_ptr<decisions::ReviewDecisionStore> store;
    sources::DedupAssetList burst;
    sources::DedupAssetList second;
    std::map<std::string, kit::DuplicateStack> stacks;
    std::unique_ptr<StackReviewController> review;
    int finished = 0;

    void SetUp() override
    {
        // A burst of ten, the first recommended, and a stack of two after it.
        for (int i = 0; i < 10; ++i)
            burst.push_back(photo("p" + std::to_string(i), 1000 + i));
        second = {photo("q0", 5000), photo("q1", 5001)};
        stacks.emplace("burst", stackOf(burst, {burst.front()}));
        stacks.emplace("next", stackOf(second, {second.front()}));

        store = std::make_unique<decisions::ReviewDecisionStore>("DEV", clock);
        ReviewServices services;
        services.decisions = store.get();
        services.defaults = defaults.get();
        services.clock = &clock;
        std::vector<StackQueueItem> items{StackQueueItem{"burst", urisOf(burst), false, std::nullopt},
                                          StackQueueItem{"next", urisOf(second), false, std::nullopt}};
        review = std::make_unique<StackReviewController>(
            std::make_unique<StackReviewQueue>(std::move(items), std::string("burst")), std::move(services),
            [this](const StackQueueItem& item) -> std::optional<kit::DuplicateStack> { return stacks.at(item.id); },
            [this] { ++finished; }, kit::BrowserListFilter::everything);
        ASSERT_TRUE(review->compare());
        review->compare()->model().setCenterMode(StackCenterMode::flip);
    }

    StackCompareController& compare() { return *review->compare(); }
    // What the photo pane shows now.
    std::string shown() { return compare().center()->shownPhotoURI().toStdString(); }
    // The store's rejects, oldest first (its order puts the newest first).
    std::vector<std::string> rejects() const
    {
        const auto& order = store->pendingDeleteOrder();
        return {order.rbegin(), order.rend()};
    }
};

TEST_F(RatingRhythmTest, TenPressesInRhythmRejectTheTenPhotosShownInOrder)
{
    for (const auto interval : {100ms, 60ms, 30ms}) {
        SCOPED_TRACE(std::to_string(interval.count()) + " ms apart");
        review.reset();
        burst.clear();
        second.clear();
        stacks.clear();
        SetUp();
        std::vector<std::string> shownAtPress;
        for (int press = 0; press < 10; ++press) {
            shownAtPress.push_back(shown());
            const std::size_t before = rejects().size();
            compare().commands()->performCommand(C::Reject);
            // Each press rejects exactly the photo it saw, at once.
            ASSERT_EQ(rejects().size(), before + 1) << "press " << press << " was lost";
            EXPECT_EQ(rejects().back(), shownAtPress.back()) << "press " << press;
            clock.advance(interval);
        }
        EXPECT_EQ(rejects(), urisOf(burst));
        EXPECT_EQ(shownAtPress, urisOf(burst));
        for (const auto& photo : burst)
            EXPECT_EQ(compare().model().rating(photo->uri()), Rating::Reject) << photo->uri();
    }
}

TEST_F(RatingRhythmTest, APhotoSlidingAwayShowsTheNextOneBehindItFitted)
{
    compare().model().zoom()->setZoom(3.0, QSizeF(40, 20));
    compare().commands()->performCommand(C::Reject);
    ASSERT_TRUE(compare().presentation()->decisionSlideActive());
    EXPECT_EQ(compare().presentation()->decisionSlideURI(), QStringLiteral("p0"));
    EXPECT_EQ(compare().presentation()->decisionSlideUpcomingURI(), QStringLiteral("p1"));
    EXPECT_EQ(shown(), "p1");
    EXPECT_EQ(compare().center()->centerPhotoLayerName(), QStringLiteral("pane"));
    EXPECT_EQ(compare().model().zoom()->scale(), 1.0);
    // Untouched, the slide ends and focuses the photo that showed.
    clock.advance(200ms);
    EXPECT_FALSE(compare().presentation()->decisionSlideActive());
    EXPECT_EQ(compare().model().rail()->focusedMemberURI(), QStringLiteral("p1"));
    EXPECT_EQ(shown(), "p1");
}

TEST_F(RatingRhythmTest, APressWhileTheFinishedStackWaitsOpensTheNextStackAndSaysItRatedNothing)
{
    for (int press = 0; press < 10; ++press) {
        compare().commands()->performCommand(C::Reject);
        clock.advance(250ms);
    }
    // The last slide ended; the finished stack waits 0.45 s to move on.
    ASSERT_TRUE(compare().autoAdvancePending());
    EXPECT_EQ(shown(), "");
    const std::size_t rejected = rejects().size();
    compare().commands()->performCommand(C::Reject);
    EXPECT_EQ(review->compareID(), QStringLiteral("next")) << "the press did not open the next stack";
    EXPECT_EQ(compare().model().statusMessageText(), QStringLiteral("Next stack · that key rated nothing"));
    EXPECT_EQ(rejects().size(), rejected) << "a photo nobody saw was rated";
    // The next press rates the photo now on screen; the status goes with
    // the focus.
    const std::string onScreen = shown();
    ASSERT_EQ(onScreen, "q0");
    compare().commands()->performCommand(C::Reject);
    EXPECT_EQ(rejects().back(), onScreen);
}

TEST_F(RatingRhythmTest, APressWhileTheLastPhotoSlidesAwayOpensTheNextStack)
{
    for (int press = 0; press < 9; ++press) {
        compare().commands()->performCommand(C::Reject);
        clock.advance(250ms);
    }
    compare().commands()->performCommand(C::Reject);
    ASSERT_TRUE(compare().presentation()->decisionSlideActive());
    EXPECT_EQ(shown(), "") << "no photo is left to show behind the last one";
    clock.advance(100ms);
    const std::size_t rejected = rejects().size();
    compare().commands()->performCommand(C::Reject);
    EXPECT_EQ(review->compareID(), QStringLiteral("next"));
    EXPECT_EQ(rejects().size(), rejected);
    EXPECT_EQ(compare().model().statusMessageText(), QStringLiteral("Next stack · that key rated nothing"));
}

TEST_F(RatingRhythmTest, APressAfterTheLastStackClosesTheReviewAndRatesNothing)
{
    ASSERT_TRUE(review->queue().select("next"));
    compare().model().setCenterMode(StackCenterMode::flip);
    for (int press = 0; press < 2; ++press) {
        compare().commands()->performCommand(C::Keep);
        clock.advance(250ms);
    }
    ASSERT_TRUE(compare().autoAdvancePending());
    const auto decided = store->liveAssetDecisions().size();
    compare().commands()->performCommand(C::Reject);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(store->liveAssetDecisions().size(), decided);
    EXPECT_FALSE(review->queue().pendingStatusMessage()) << "the message waits for a screen that never comes";
}

} // namespace
} // namespace pq::ui::review
