// The compare screen's decision rails over a real session, on the manual
// clock: the rails show the model's live decisions and undo through the
// screen; a commit request holds the pending auto-advance and every stack
// move while the rails are busy, and brings the advance back once they are
// idle; committed photos leave the stack, so that moving on cannot stage
// them again.
#include "ui/review/stackcomparecontroller.h"

#include <chrono>
#include <map>

#include <gtest/gtest.h>

#include "decisions/reviewdecisionstore.h"
#include "ui/common/scriptedfolderchooser.h"
#include "ui/rails/decisionrailscontroller.h"
#include "ui/rails/railssession.h"
#include "reviewfixtures.h"

namespace pq::ui::review {
namespace {

using decisions::Rating;

using namespace std::chrono_literals;
using rails::DecisionRailsController;

std::vector<std::string> railURIs(const rails::DecisionAssetListModel& model)
{
    std::vector<std::string> uris;
    for (const auto& entry : model.entries())
        uris.push_back(entry.uri());
    return uris;
}

bool contains(const std::vector<std::string>& uris, const sources::DedupAssetRef& photo)
{
    return std::find(uris.begin(), uris.end(), photo->uri()) != uris.end();
}

class CompareRails : public rails::test::RailsSession {
protected:
    void SetUp() override
    {
        makeSession();
        m_folders->destination.configured = true;
    }

    void TearDown() override
    {
        // The screen holds the session through its rails and its services.
        compare.reset();
        queue.reset();
        RailsSession::TearDown();
    }

    // Stack s1: a (recommended), b, c; stack s2: d, e. The screen shows s1.
    void open()
    {
        const std::vector<StackQueueItem> items{{"s1", testing::urisOf(std::vector{a, b, c}), false, std::nullopt},
                                                {"s2", testing::urisOf(std::vector{d, e}), false, std::nullopt}};
        queue = std::make_unique<StackReviewQueue>(items, "s1", std::vector<StackQueueContinuationGroup>{});
        show("s1");
    }

    // A screen of its own for the queue's current item, as the review makes
    // one for each stack it moves to.
    void show(const std::string& id)
    {
        compare.reset();
        auto model = StackCompareModel::make(stacks.at(id), kit::BrowserListFilter::everything, &store());
        ASSERT_TRUE(model);
        ReviewServices services;
        services.decisions = &store();
        services.catalog = m_session->photoSourceCatalog();
        services.defaults = m_defaults.get();
        services.clock = &m_clock;
        services.session = m_session;
        services.statistics = &m_stats;
        services.folderChooser = &chooser;
        compare = std::make_unique<StackCompareController>(
            std::move(model), *queue, id, services,
            [this](const StackQueueItem& item) -> std::optional<kit::DuplicateStack> { return stacks.at(item.id); },
            [] {});
        compare->model().setCenterMode(StackCenterMode::grid);
        ASSERT_NE(compare->rails(), nullptr);
    }

    DecisionRailsController& railsOf() { return *compare->rails(); }
    std::string current() { return queue->currentIDText().toStdString(); }

    void rate(const sources::DedupAssetRef& photo, Rating rating)
    {
        ASSERT_TRUE(compare->model().rail()->focus(photo->uri(), false));
        compare->rateFocusedPhoto(rating);
    }

    // Rejects a, keeps b and c: the stack is finished and waits to move on.
    void finishWithOneReject()
    {
        rate(a, Rating::Reject);
        rate(b, Rating::Keep);
        rate(c, Rating::Keep);
        ASSERT_TRUE(compare->autoAdvancePending());
    }

    // From the commit request through the confirmation to the summary.
    void commitFromTheRail()
    {
        railsOf().commitFlow()->beginCommit();
        ASSERT_TRUE(railsOf().commitFlow()->showCommitConfirm());
        railsOf().commitFlow()->commit();
        ASSERT_TRUE(runUntil([&] { return railsOf().commitFlow()->showCommitSummary(); }));
    }

    ui::ScriptedFolderChooser chooser{nullptr};
    sources::DedupAssetRef a = folderPhoto(1), b = folderPhoto(2), c = folderPhoto(3), d = folderPhoto(4),
                           e = folderPhoto(5);
    std::map<std::string, kit::DuplicateStack> stacks{{"s1", testing::stackOf({a, b, c}, {a})},
                                                      {"s2", testing::stackOf({d, e}, {d})}};
    std::unique_ptr<StackReviewQueue> queue;
    std::unique_ptr<StackCompareController> compare;
};

TEST_F(CompareRails, RailsShowTheModelsDecisionsAndUndoThroughTheScreen)
{
    open();
    EXPECT_TRUE(railsOf().darkRails());
    EXPECT_TRUE(railsOf().isStackRankRail());
    rate(a, Rating::Reject);
    rate(b, Rating::Favorite);
    EXPECT_EQ(railURIs(*railsOf().rejectedAssets()), std::vector<std::string>{a->uri()});
    EXPECT_EQ(railURIs(*railsOf().keptAssets()), std::vector<std::string>{b->uri()});
    EXPECT_EQ(railsOf().keptRating(b->uri()), Rating::Favorite);

    // Off the Rejected rail: undecided again on the screen, and no longer
    // staged in the store.
    railsOf().undoReject(QString::fromStdString(a->uri()));
    EXPECT_TRUE(railURIs(*railsOf().rejectedAssets()).empty());
    EXPECT_FALSE(compare->model().rating(a->uri()).has_value());
    EXPECT_FALSE(contains(store().pendingDeleteOrder(), a));
    EXPECT_EQ(compare->model().rail()->focusedMember()->uri(), a->uri());

    railsOf().undoKeep(QString::fromStdString(b->uri()));
    EXPECT_TRUE(railURIs(*railsOf().keptAssets()).empty());
    EXPECT_FALSE(compare->model().rating(b->uri()).has_value());
}

TEST_F(CompareRails, TheRailsKeepTheGroupsDecisionsOnASinglePhotoOfTheGroup)
{
    // s1, then the single photo f of the same group; after it the queue
    // continues into group g2 with its single photo g.
    const sources::DedupAssetRef f = folderPhoto(6);
    const sources::DedupAssetRef g = folderPhoto(7);
    stacks.emplace("s3", testing::stackOf({f}, {f}, kit::DuplicateStackKind::singleton));
    stacks.emplace("s4", testing::stackOf({g}, {g}, kit::DuplicateStackKind::singleton));
    const std::vector<StackQueueItem> items{{"s1", testing::urisOf(std::vector{a, b, c}), false, std::nullopt},
                                            {"s3", {f->uri()}, true, std::nullopt}};
    queue = std::make_unique<StackReviewQueue>(
        items, "s1", std::vector<StackQueueContinuationGroup>{{"g2", "Garden", {g->uri()}}},
        [g](const StackQueueContinuationGroup&) {
            return std::vector<StackQueueItem>{{"s4", {g->uri()}, true, std::nullopt}};
        });
    show("s1");
    rate(a, Rating::Reject);
    rate(b, Rating::Favorite);

    ASSERT_TRUE(queue->select("s3"));
    show("s3");
    compare->model().setCenterMode(StackCenterMode::flip);
    EXPECT_EQ(railURIs(*railsOf().rejectedAssets()), std::vector<std::string>{a->uri()}) << "the group's reject left";
    EXPECT_EQ(railURIs(*railsOf().keptAssets()), std::vector<std::string>{b->uri()});
    EXPECT_EQ(railsOf().keptRating(b->uri()), Rating::Favorite);

    // The photo on screen comes first, live; the group's follow.
    compare->rateFocusedPhoto(Rating::Reject);
    EXPECT_EQ(railURIs(*railsOf().rejectedAssets()), (std::vector<std::string>{f->uri(), a->uri()}));

    // Taking back a photo of another stack of the group: the store lets it
    // go and no undo can bring its rating back; the photo on screen keeps
    // its own.
    railsOf().undoReject(QString::fromStdString(a->uri()));
    EXPECT_FALSE(contains(store().pendingDeleteOrder(), a));
    // The store tells its observers on the next turn of the event loop.
    EXPECT_TRUE(runUntil([&] { return railURIs(*railsOf().rejectedAssets()) == std::vector<std::string>{f->uri()}; }));
    for (const RatingUndoEntry& entry : queue->undoStack().entries())
        EXPECT_NE(entry.assetURI, a->uri());
    EXPECT_EQ(compare->model().rating(f->uri()), Rating::Reject);

    // Another group: its own photos only.
    ASSERT_TRUE(queue->advance());
    ASSERT_EQ(current(), "s4");
    show("s4");
    EXPECT_TRUE(railURIs(*railsOf().rejectedAssets()).empty());
    EXPECT_TRUE(railURIs(*railsOf().keptAssets()).empty());
}

TEST_F(CompareRails, ACommitRequestHoldsTheAutoAdvanceUntilTheRailsAreIdle)
{
    open();
    finishWithOneReject();

    railsOf().commitFlow()->beginCommit();
    ASSERT_TRUE(railsOf().isBusy());
    EXPECT_FALSE(compare->autoAdvancePending());
    m_clock.advance(2s);
    EXPECT_EQ(current(), "s1");

    // Nothing leaves the stack while the confirmation is up.
    compare->finishStackAndAdvance();
    compare->moveToAdjacentStack(1);
    compare->commands()->performCommand(StackCompareKeyCommand::SwipeNext);
    compare->commands()->performCommand(StackCompareKeyCommand::FinishStack);
    EXPECT_EQ(current(), "s1");

    // Cancelled: the advance comes back and runs its full wait.
    railsOf().commitFlow()->setShowCommitConfirm(false);
    EXPECT_TRUE(compare->autoAdvancePending());
    m_clock.advance(449ms);
    EXPECT_EQ(current(), "s1");
    m_clock.advance(1ms);
    EXPECT_EQ(current(), "s2");
}

TEST_F(CompareRails, ARunningCommitAndItsSummaryKeepTheCurrentStack)
{
    open();
    finishWithOneReject();
    m_photos->destination.configured = true;
    m_folders->destination.gate.emplace();
    m_folders->destination.gate->start();

    railsOf().commitFlow()->beginCommit();
    railsOf().commitFlow()->commit();
    ASSERT_TRUE(runUntil([&] { return m_folders->destination.calls.size() == 1; }));
    ASSERT_TRUE(railsOf().isCommitting());
    m_clock.advance(2s);
    compare->moveToAdjacentStack(1);
    EXPECT_EQ(current(), "s1");

    m_folders->destination.release();
    ASSERT_TRUE(runUntil([&] { return railsOf().commitFlow()->showCommitSummary(); }));
    m_clock.advance(2s);
    EXPECT_EQ(current(), "s1");

    railsOf().commitFlow()->setShowCommitSummary(false);
    ASSERT_TRUE(compare->autoAdvancePending());
    m_clock.advance(450ms);
    EXPECT_EQ(current(), "s2");
}

TEST_F(CompareRails, CommittedPhotosLeaveTheStackAndAreNotStagedAgainByNextStack)
{
    open();
    finishWithOneReject();
    commitFromTheRail();
    ASSERT_EQ(m_folders->destination.calls.size(), 1u);
    EXPECT_EQ(testing::urisOf(m_folders->destination.calls.front()), std::vector<std::string>{a->uri()});

    // Gone from the model, its rails and the undo history; the summary still
    // names where they went.
    EXPECT_EQ(testing::urisOf(compare->model().members()), (std::vector<std::string>{b->uri(), c->uri()}));
    EXPECT_TRUE(railURIs(*railsOf().rejectedAssets()).empty());
    EXPECT_EQ(railURIs(*railsOf().keptAssets()), (std::vector<std::string>{c->uri(), b->uri()}));
    EXPECT_FALSE(contains(store().pendingDeleteOrder(), a));
    for (const RatingUndoEntry& entry : queue->undoStack().entries())
        EXPECT_NE(entry.assetURI, a->uri());
    EXPECT_EQ(railsOf().commitFlow()->commitSummaryTitle(), QStringLiteral("Moved 1 photo to Trash"));

    railsOf().commitFlow()->setShowCommitSummary(false);
    // Next stack saves this stack's decision: the committed photo stays out.
    compare->moveToAdjacentStack(1);
    EXPECT_EQ(current(), "s2");
    EXPECT_FALSE(contains(store().pendingDeleteOrder(), a));
    EXPECT_TRUE(contains(store().pendingKeepOrder(), b));
}

TEST_F(CompareRails, WhileACommitRunsTheCommittedPhotosNeverComeBackAndOtherDecisionsWait)
{
    open();
    rate(a, Rating::Reject);
    rate(b, Rating::Keep);
    m_folders->destination.gate.emplace();
    m_folders->destination.gate->start();
    bool committedPhotoOnTheRail = false;
    QObject::connect(compare->model().rail(), &StackCompareRail::railMembersChanged, [&] {
        committedPhotoOnTheRail = committedPhotoOnTheRail || contains(testing::urisOf(compare->model().rail()->railMembers()), a);
    });

    railsOf().commitFlow()->beginCommit();
    railsOf().commitFlow()->commit();
    ASSERT_TRUE(runUntil([&] { return m_folders->destination.calls.size() == 1; }));
    // Decided elsewhere while the commit runs.
    store().keep(c, true);
    m_folders->destination.release();
    ASSERT_TRUE(runUntil([&] { return railsOf().commitFlow()->showCommitSummary(); }));
    EXPECT_FALSE(committedPhotoOnTheRail);
    EXPECT_EQ(compare->model().rating(c->uri()), std::nullopt);

    // Once the rails are idle, the decision made meanwhile shows.
    railsOf().commitFlow()->setShowCommitSummary(false);
    EXPECT_EQ(compare->model().rating(c->uri()), Rating::Favorite);
    EXPECT_FALSE(committedPhotoOnTheRail);
    EXPECT_EQ(testing::urisOf(compare->model().members()), (std::vector<std::string>{b->uri(), c->uri()}));
}

TEST_F(CompareRails, APhotoCommittedBeforeTheStackIsDoneIsNotStagedByItsDecision)
{
    open();
    rate(a, Rating::Reject);
    commitFromTheRail();
    railsOf().commitFlow()->setShowCommitSummary(false);
    ASSERT_FALSE(contains(store().pendingDeleteOrder(), a));

    // The rest of the stack is decided and saved on Next stack.
    rate(b, Rating::Keep);
    rate(c, Rating::Favorite);
    compare->commands()->performCommand(StackCompareKeyCommand::SwipeNext);
    EXPECT_EQ(current(), "s2");
    EXPECT_FALSE(contains(store().pendingDeleteOrder(), a));
    EXPECT_TRUE(railURIs(*railsOf().rejectedAssets()).empty());
    EXPECT_TRUE(contains(store().pendingKeepOrder(), c));
}

TEST_F(CompareRails, AStackWhosePhotosWereAllCommittedMovesOnOnceIdle)
{
    open();
    rate(a, Rating::Reject);
    rate(b, Rating::Reject);
    rate(c, Rating::Reject);
    commitFromTheRail();
    EXPECT_TRUE(compare->model().members().empty());
    EXPECT_EQ(current(), "s1");

    railsOf().commitFlow()->setShowCommitSummary(false);
    EXPECT_EQ(current(), "s2");
    EXPECT_TRUE(store().pendingDeleteOrder().empty());
}

TEST_F(CompareRails, WithoutASessionThereAreNoRailsAndNothingHoldsTheStack)
{
    const std::vector<StackQueueItem> items{{"s1", testing::urisOf(std::vector{a, b, c}), false, std::nullopt},
                                            {"s2", testing::urisOf(std::vector{d, e}), false, std::nullopt}};
    queue = std::make_unique<StackReviewQueue>(items, "s1", std::vector<StackQueueContinuationGroup>{});
    ReviewServices services;
    services.clock = &m_clock;
    services.defaults = m_defaults.get();
    services.decisions = &store();
    compare = std::make_unique<StackCompareController>(
        StackCompareModel::make(stacks.at("s1"), kit::BrowserListFilter::everything, &store()), *queue, "s1", services,
        [this](const StackQueueItem& item) -> std::optional<kit::DuplicateStack> { return stacks.at(item.id); },
        [] {});
    compare->model().setCenterMode(StackCenterMode::grid);
    EXPECT_EQ(compare->rails(), nullptr);
    finishWithOneReject();
    m_clock.advance(450ms);
    EXPECT_EQ(current(), "s2");
}

} // namespace
} // namespace pq::ui::review
