// Finishing a stack and moving on, on the manual clock: the auto-advance
// after the last rating, the finish command, the end of the queue, the
// destination that holds everything back, the moves by key, button and
// drag, and the state the centre area draws from.
#include "ui/review/stackcomparecontroller.h"

#include <chrono>
#include <map>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "decisions/dualreviewdecisionsstore.h"
#include "decisions/reviewdecisionpersistence.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/mainthread.h"
#include "platform/core/manualclock.h"
#include "session/texts/decisiontexts.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/stores/storeproblems.h"
#include "support/qtwait.h"
#include "reviewfakes.h"
#include "reviewfixtures.h"

namespace pq::ui::review {
namespace {

using decisions::Rating;

using namespace std::chrono_literals;
using namespace testing;

// Captions expected from decisionStatusCaption(), compared word for word. They tell what a
// finished stack is waiting for: the next stack, the way back, a destination, or the user.
const QString openingNext = QStringLiteral("Opening the next stack…");
const QString returning = QStringLiteral("Returning to the group…");
const QString chooseDestination = QStringLiteral("Choose where rejected photos go to continue.");
const QString swipeBack =
    QStringLiteral("Press or click ← to go back through this group, or use the rails to change a decision.");

// Runs the real controller, model, queue and store over fake sources and a clock that moves only
// when a test advances it. Members are destroyed from the bottom up, so the controller goes first,
// then the queue it works on, and the store and clock last.
class NavigationTest : public ::testing::Test {
protected:
    platform::ManualClock clock;
    std::unique_ptr<platform::DefaultsStore> defaults = platform::DefaultsStore::inMemory();
    decisions::ReviewDecisionStore store{"DEV", clock};
    FakeCatalog fakeSources{true, true};
    int finishedQueueCalls = 0;

    // Stack s1: a (recommended, so first), b, c; stack s2: d, e.
    sources::DedupAssetRef a = analysed(photo("a", 1000)), b = analysed(photo("b", 2000)), c = analysed(photo("c", 3000));
    sources::DedupAssetRef d = analysed(photo("d", 4000)), e = analysed(photo("e", 5000));
    std::map<std::string, kit::DuplicateStack> stacks{{"s1", stackOf({a, b, c}, {a})}, {"s2", stackOf({d, e}, {d})}};
    // Read by open(), like the filter below, so a test that needs other values sets them before it
    // opens.
    std::vector<StackQueueContinuationGroup> groups;
    kit::BrowserListFilter filter = kit::BrowserListFilter::everything;
    std::unique_ptr<StackReviewQueue> queue;
    std::unique_ptr<StackCompareController> compare;

    // Pointers to the fixture's own objects, gathered anew at each call. No persistence is set, so
    // nothing holds back finishing unless a test adds one.
    ReviewServices services()
    {
        ReviewServices s;
        s.decisions = &store;
        s.catalog = fakeSources.catalog;
        s.defaults = defaults.get();
        s.clock = &clock;
        return s;
    }

    // The queue holds s1 then s2 and shows `shown`.
    void open(const std::string& shown = "s1", StackCenterMode mode = StackCenterMode::flip)
    {
        // Queue and controller share this one object: the controller moves it on, and current()
        // reads where it stands.
        queue = std::make_unique<StackReviewQueue>(
            std::vector<StackQueueItem>{{"s1", urisOf(std::vector{a, b, c}), false, std::nullopt},
                                        {"s2", urisOf(std::vector{d, e}), false, std::nullopt}},
            shown, groups);
        auto model = StackCompareModel::make(stacks.at(shown), filter, &store);
        // On failure this leaves open() but not the test that called it.
        ASSERT_TRUE(model);
        // The first callback gives the controller the stack for a queue item, and an id missing
        // from the map throws. The second runs when the queue has come to its end.
        compare = std::make_unique<StackCompareController>(
            std::move(model), *queue, shown, services(),
            [this](const StackQueueItem& item) -> std::optional<kit::DuplicateStack> { return stacks.at(item.id); },
            [this] { ++finishedQueueCalls; });
        // Set after the model is made, because stacks of two or three photos start in the grid by
        // themselves.
        compare->model().setCenterMode(mode);
    }

    StackCompareModel& model() { return compare->model(); }
    std::string focused() { return model().rail()->focusedMemberURI().toStdString(); }
    std::string current() { return queue->currentIDText().toStdString(); }
    // Rates in single-photo mode and lets the slide end.
    void rateAndSlide(Rating rating)
    {
        // The slide takes 200 ms, and until it ends there is no focused photo to rate. Tests in
        // the grid call rateFocusedPhoto() directly, since no slide runs there.
        compare->rateFocusedPhoto(rating);
        clock.advance(200ms);
    }
};

TEST_F(NavigationTest, LastRatingSlidesThenWaitsThenOpensTheNextStack)
{
    open();
    rateAndSlide(Rating::Reject);
    rateAndSlide(Rating::Keep);
    EXPECT_FALSE(compare->autoAdvancePending());

    compare->rateFocusedPhoto(Rating::Keep);
    // The slide runs over a plain canvas, with no plate.
    EXPECT_EQ(compare->center()->centerPhotoLayerName(), QStringLiteral("canvas"));
    EXPECT_FALSE(compare->center()->singlePhotoPlateShown());
    EXPECT_FALSE(compare->autoAdvancePending());
    // Two waits follow each other: 200 ms of slide, then 450 ms before the next stack opens.
    // Stopping 1 ms short of both ends shows that the second starts when the slide is over, so the
    // move comes 650 ms after the last rating.
    clock.advance(199ms);
    EXPECT_FALSE(compare->autoAdvancePending());
    clock.advance(1ms);
    EXPECT_TRUE(compare->autoAdvancePending());
    EXPECT_EQ(compare->center()->centerPhotoLayerName(), QStringLiteral("statusPanel"));
    EXPECT_EQ(compare->center()->decisionStatusCaption(), openingNext);

    clock.advance(449ms);
    EXPECT_EQ(current(), "s1");
    clock.advance(1ms);
    EXPECT_EQ(current(), "s2");
    EXPECT_FALSE(compare->autoAdvancePending());
    // Only the three manual ratings: nothing was left to decide.
    EXPECT_EQ(queue->undoStack().entries().size(), 3u);
    // The recommended photo a was the one rejected, so the outcome is saved as the list of the
    // photos kept.
    EXPECT_EQ(store.decision({a, b, c}), decisions::StackDecision::customKeep({"b", "c"}));
}

TEST_F(NavigationTest, FinishWithTwoUndecidedDecidesBothAndMovesOnAtOnce)
{
    open();
    rateAndSlide(Rating::Keep);
    ASSERT_EQ(model().rail()->railMembers().size(), 2u);

    // Finishing by command rejects the photos still undecided and skips the 450 ms wait: the queue
    // stands on s2 without the clock having moved.
    compare->finishStackAndAdvance();
    EXPECT_EQ(current(), "s2");
    EXPECT_FALSE(compare->autoAdvancePending());
    // The queue has moved on, but the model still answers for the photos of s1.
    EXPECT_EQ(model().rating("b"), Rating::Reject);
    EXPECT_EQ(model().rating("c"), Rating::Reject);
    const auto& entries = queue->undoStack().entries();
    ASSERT_EQ(entries.size(), 3u);
    // Starts at 1 to pass over the manual rating of a. Each photo decided by the command has its
    // own entry, in rail order, with no previous rating, so undoing one makes that photo undecided
    // again.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(entries[i].stackItemID, "s1");
        EXPECT_EQ(entries[i].previousRating, std::nullopt);
        EXPECT_EQ(entries[i].appliedRating, Rating::Reject);
    }
    EXPECT_EQ(entries[1].assetURI, "b");
    EXPECT_EQ(entries[2].assetURI, "c");
}

TEST_F(NavigationTest, TheLastStackReturnsToTheGroupThenCloses)
{
    open("s2", StackCenterMode::grid);
    QSignalSpy dismissed(compare.get(), &StackCompareController::dismissRequested);
    compare->rateFocusedPhoto(Rating::Keep);
    compare->rateFocusedPhoto(Rating::Reject);
    // In the grid the wait begins with the last rating itself, as there is no slide to finish
    // first.
    ASSERT_TRUE(compare->autoAdvancePending());
    EXPECT_EQ(compare->center()->decisionStatusCaption(), returning);

    // With no stack and no group left, the end of the wait calls the callback and asks for the
    // screen to be closed, once each. The queue stays on s2.
    clock.advance(450ms);
    EXPECT_EQ(finishedQueueCalls, 1);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(current(), "s2");
}

TEST_F(NavigationTest, PendingGroupsStillReadAsTheNextStack)
{
    // Same stack as in the test before, but a further group is waiting, so s2 is not the end: the
    // caption announces a next stack and the forward button stays enabled.
    groups = {{"g2", "Later", {"x"}}};
    open("s2", StackCenterMode::grid);
    compare->rateFocusedPhoto(Rating::Keep);
    compare->rateFocusedPhoto(Rating::Keep);
    EXPECT_EQ(compare->center()->decisionStatusCaption(), openingNext);
    EXPECT_TRUE(compare->center()->canNavigate(1));
}

TEST_F(NavigationTest, ANeededDestinationHoldsTheStackUntilTheSheetIsSaved)
{
    // Replaced before open(), which takes the catalog over into the services. No destination for
    // rejected photos is set up in this one, so the first reject brings up the sheet.
    fakeSources = FakeCatalog(true, false);
    open("s1", StackCenterMode::grid);
    QSignalSpy captions(compare->center(), &StackCompareCenter::decisionStatusChanged);
    compare->rateFocusedPhoto(Rating::Keep);
    compare->rateFocusedPhoto(Rating::Reject);
    ASSERT_TRUE(compare->prompt()->destinationSetupShown());
    // Cancelling closes the sheet but does not take back the rejection of b, which is why rating c
    // then finishes the stack.
    compare->prompt()->destinationSetupCancelled();
    compare->rateFocusedPhoto(Rating::Keep);

    // Finished, but the reject has nowhere to go: the sheet again, no wait.
    EXPECT_TRUE(model().isFinished());
    EXPECT_TRUE(compare->prompt()->destinationSetupShown());
    EXPECT_FALSE(compare->autoAdvancePending());
    compare->prompt()->destinationSetupCancelled();
    EXPECT_EQ(compare->center()->decisionStatusCaption(), chooseDestination);
    EXPECT_GT(captions.count(), 0);

    // The finish command asks once more and stays.
    compare->finishStackAndAdvance();
    EXPECT_TRUE(compare->prompt()->destinationSetupShown());
    EXPECT_EQ(current(), "s1");
    // More than twice the usual wait, to show that no advance was scheduled behind the sheet.
    clock.advance(1s);
    EXPECT_EQ(current(), "s1");

    // Saving the sheet starts the wait from zero.
    fakeSources.folders->destination.configured = true;
    compare->prompt()->destinationSetupSaved();
    EXPECT_TRUE(compare->autoAdvancePending());
    EXPECT_EQ(compare->center()->decisionStatusCaption(), openingNext);
    clock.advance(449ms);
    EXPECT_EQ(current(), "s1");
    clock.advance(1ms);
    EXPECT_EQ(current(), "s2");
}

// Finishing a stack rejects what was not recommended: that waits while the
// decisions are not all known (here a damaged decisions file was salvaged
// and the user has not seen it yet). The stack stays as it is and says why;
// once the user has seen the problem, finishing goes ahead.
TEST_F(NavigationTest, WhileTheDecisionsAreIncompleteFinishingRejectsNothing)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The place below the root where the decisions store looks for its file under this source id.
    // The id in the path, in setSourceId() and in the store made below has to be the same.
    const QString file = root.path() + QStringLiteral("/Cache/apple.photos/review-decisions.json");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Cut off in the middle of an array, so it cannot be parsed. The file is closed before
    // loading, so that the bytes have reached the disk.
    damaged.write("{\"assets\": [ cut");
    damaged.close();
    storage::UbiquitousCacheMonitor monitor(clock);
    storage::StoreProblems board;
    storage::StoreEnvironment environment(clock);
    environment.monitor = &monitor;
    environment.problems = &board;
    store.setSourceId("apple.photos");
    // The fixture's store, not owned.
    const std::shared_ptr<decisions::ReviewDecisionStore> shared(std::shared_ptr<void>(), &store);
    // The environment carries the monitor and the board, so problems met while loading are
    // reported where the test can read and acknowledge them.
    auto persistence = decisions::ReviewDecisionPersistence::make(
        shared, decisions::DualReviewDecisionsStore::make(QStringLiteral("apple.photos"), environment, root.path()),
        clock, &session::decisionTexts());
    bool loaded = false;
    // Pointer and flag are passed as parameters and not captured: parameters are copied into the
    // coroutine frame, while captures live in the lambda object, which is gone after this
    // statement even if the coroutine is still suspended.
    platform::spawn([](std::shared_ptr<decisions::ReviewDecisionPersistence> p, bool* done) -> QCoro::Task<> {
        co_await p->applyCloudIdentity(sources::DedupAssetList{}, {}, {});
        *done = true;
    }(persistence, &loaded), "load");
    // Loading finishes through the event loop, so the test runs events until the flag is set. The
    // hold checked next is the precondition for the rest.
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return loaded; }));
    ASSERT_TRUE(persistence->decisionDependentHold());

    open();
    // open() made a controller without persistence. A second one takes its place on the same
    // queue, this time with the persistence that reports the hold, and its fresh model needs the
    // mode set again.
    ReviewServices held = services();
    held.persistence = persistence.get();
    compare = std::make_unique<StackCompareController>(
        StackCompareModel::make(stacks.at("s1"), filter, &store), *queue, "s1", held,
        [this](const StackQueueItem& item) -> std::optional<kit::DuplicateStack> { return stacks.at(item.id); },
        [this] { ++finishedQueueCalls; });
    compare->model().setCenterMode(StackCenterMode::flip);
    rateAndSlide(Rating::Keep);
    ASSERT_EQ(model().rail()->railMembers().size(), 2u);
    // Taken after the manual rating of a, so that the later comparison shows the refused command
    // added no entry to undo.
    const std::size_t undos = queue->undoStack().entries().size();

    compare->finishStackAndAdvance();
    EXPECT_EQ(current(), "s1") << "the stack stays";
    EXPECT_EQ(model().rail()->railMembers().size(), 2u);
    EXPECT_FALSE(store.isAssetDecided("b"));
    EXPECT_FALSE(store.isAssetDecided("c"));
    EXPECT_TRUE(store.pendingRejectedAssets().empty());
    EXPECT_EQ(queue->undoStack().entries().size(), undos);
    // The status line has the short reason and tells that nothing was rejected; the full one is on
    // the problem board.
    EXPECT_EQ(model().statusMessage(), QStringLiteral("Nothing rejected · Your review decisions were damaged"));
    ASSERT_EQ(board.problems().size(), 1u);
    EXPECT_EQ(board.problems()[0].message, *persistence->decisionDependentHold()) << "the whole reason is told there";

    // Seen: finishing rejects what was not recommended and moves on.
    board.acknowledge(board.problems()[0].file, board.problems()[0].kind);
    compare->finishStackAndAdvance();
    EXPECT_EQ(current(), "s2");
    EXPECT_EQ(store.rating("b"), Rating::Reject);
    EXPECT_EQ(store.rating("c"), Rating::Reject);
}

TEST_F(NavigationTest, AFinishedStackWithNothingPendingOffersToGoBack)
{
    open("s1", StackCenterMode::grid);
    for (int i = 0; i < 3; ++i)
        compare->rateFocusedPhoto(Rating::Keep);
    ASSERT_TRUE(compare->autoAdvancePending());
    // Undo cancels the wait; rating again schedules it anew.
    compare->undoLastRating();
    EXPECT_FALSE(compare->autoAdvancePending());
    compare->rateFocusedPhoto(Rating::Keep);
    // 300 of the 450 ms have passed, so the advance is still pending when it is cancelled. The
    // second that follows would have been enough to fire it.
    clock.advance(300ms);
    compare->cancelAutoAdvance();
    EXPECT_EQ(compare->center()->decisionStatusCaption(), swipeBack);
    clock.advance(1s);
    EXPECT_EQ(current(), "s1");
}

TEST_F(NavigationTest, ButtonsMoveBetweenPhotosOrStacks)
{
    // Flags, in order: whether the buttons move between stacks instead of photos, and whether the
    // backward and the forward button are enabled.
    struct Case {
        const char* name;
        std::string shown;
        StackCenterMode mode;
        kit::BrowserListFilter filter;
        int ratedFirst; // photos rated before asking
        bool byStack;
        bool previous;
        bool next;
    };
    // Decisions stay in the fixture's store from one case to the next. The cases that rate photos
    // therefore come after those that need the same stack undecided; an s1 case added after the
    // one with two ratings would open with a and b decided.
    const Case cases[] = {
        {"grid on the first stack", "s1", StackCenterMode::grid, kit::BrowserListFilter::everything, 0, true, false,
         true},
        {"grid on the last stack", "s2", StackCenterMode::grid, kit::BrowserListFilter::everything, 0, true, true,
         false},
        // Focus on the first undecided photo: no photo before it, and no
        // stack before this one.
        {"photos on the first stack", "s1", StackCenterMode::flip, kit::BrowserListFilter::everything, 0, false,
         false, true},
        {"photos wrap under duplicates only", "s1", StackCenterMode::flip, kit::BrowserListFilter::duplicatesOnly, 0,
         false, true, true},
        {"one photo left steps by stack", "s1", StackCenterMode::flip, kit::BrowserListFilter::everything, 2, true,
         false, true},
        {"last photo of the last stack", "s2", StackCenterMode::flip, kit::BrowserListFilter::everything, 1, true, true,
         false},
    };
    for (const Case& c : cases) {
        filter = c.filter;
        open(c.shown, c.mode);
        // Two ratings in s1 or one in s2 leave a single photo on the rail. With nowhere to step
        // among photos, the buttons go over to stacks.
        for (int i = 0; i < c.ratedFirst; ++i)
            rateAndSlide(Rating::Keep);
        EXPECT_EQ(compare->center()->navigatesByStack(), c.byStack) << c.name;
        EXPECT_EQ(compare->center()->canNavigate(-1), c.previous) << c.name;
        EXPECT_EQ(compare->center()->canNavigate(1), c.next) << c.name;
        // The controller works on the queue by reference, so it goes before the next open()
        // replaces the queue.
        compare.reset();
    }
}

TEST_F(NavigationTest, StepsFlashTheCaretAndLeaveTheRailForTheNextStack)
{
    open();
    QSignalSpy flashes(compare->center(), &StackCompareCenter::caretFlashDeltaChanged);
    compare->stepFocus(1);
    EXPECT_EQ(focused(), "b");
    EXPECT_EQ(compare->center()->caretFlashDelta(), 1);
    // The flash lasts 300 ms. It changes the value twice, to 1 and back to 0, which makes the two
    // signals counted below.
    clock.advance(299ms);
    EXPECT_EQ(compare->center()->caretFlashDelta(), 1);
    clock.advance(1ms);
    EXPECT_EQ(compare->center()->caretFlashDelta(), 0);
    EXPECT_EQ(flashes.count(), 2);

    compare->navigate(1);
    EXPECT_EQ(focused(), "c");
    // Every photo decided elsewhere meanwhile, the focused one too: it stays
    // in view, the only one on the rail.
    store.keep(a, false);
    store.reject(b);
    store.keep(c, false);
    // Lets the store's announcement reach the model. a and b leave the rail, and c stays because
    // it is focused.
    QCoreApplication::processEvents();
    ASSERT_EQ(focused(), "c");
    // Deciding the photos one by one does not save an outcome for the stack; leaving it does, as
    // the check at the end shows.
    ASSERT_TRUE(store.decisions().empty());
    // Past the end of the rail: the stack's outcome is saved and the next
    // stack opens.
    compare->stepFocus(1);
    EXPECT_EQ(current(), "s2");
    EXPECT_EQ(store.decision({a, b, c}), decisions::StackDecision::customKeep({"a", "c"}));
}

TEST_F(NavigationTest, InTheGridSwipesMoveBetweenStacksAndStepsDoNotFlash)
{
    open("s1", StackCenterMode::grid);
    compare->stepFocus(1);
    EXPECT_EQ(focused(), "b");
    EXPECT_EQ(compare->center()->caretFlashDelta(), 0);
    // In the grid a step moves the focus among the photos while a swipe moves to another stack. At
    // the first stack a further move back is ignored.
    compare->swipeFocus(1);
    EXPECT_EQ(current(), "s2");
    compare->moveToAdjacentStack(-1);
    EXPECT_EQ(current(), "s1");
    compare->moveToAdjacentStack(-1);
    EXPECT_EQ(current(), "s1");
}

TEST_F(NavigationTest, HorizontalDragsStepFromSixtyFourPointsWhileNotZoomedIn)
{
    open();
    // A drag to the left has a negative width and goes to the next photo, one to the right goes
    // back. 63 points are too few and 64 are enough.
    compare->photoDragEnded(QSizeF(-63, 5));
    EXPECT_EQ(focused(), "a");
    compare->photoDragEnded(QSizeF(-64, 5));
    EXPECT_EQ(focused(), "b");
    compare->photoDragEnded(QSizeF(70, 0));
    EXPECT_EQ(focused(), "a");

    // Zoomed in, a drag moves over the enlarged photo, so it neither steps nor rates. The limit is
    // a scale of 1.05, which still counts as not zoomed.
    model().zoom()->setScale(1.06);
    compare->photoDragEnded(QSizeF(-200, 0));
    compare->photoDragEnded(QSizeF(0, 200));
    EXPECT_EQ(focused(), "a");
    EXPECT_EQ(model().rating("a"), std::nullopt);

    model().zoom()->setScale(1.05);
    compare->photoDragEnded(QSizeF(-200, 0));
    EXPECT_EQ(focused(), "b");
}

TEST_F(NavigationTest, VerticalDragsMoveThePhotoAndRateFromSixtyFourPoints)
{
    open();
    QSignalSpy releases(compare->presentation(), &StackComparePresentation::navDragReleased);
    // The larger direction decides. With 10 across and 40 down the photo follows, but only
    // vertically; with 50 across it is a horizontal drag and the photo goes back to its place.
    compare->photoDragChanged(QSizeF(10, 40));
    EXPECT_EQ(compare->presentation()->navDrag(), QSizeF(0, 40));
    compare->photoDragChanged(QSizeF(50, 40));
    EXPECT_EQ(compare->presentation()->navDrag(), QSizeF(0, 0));
    compare->photoDragChanged(QSizeF(0, 63));
    // 63 points do not rate: the photo returns to its place, and the release signal lets the view
    // animate that.
    compare->photoDragEnded(QSizeF(0, 63));
    EXPECT_EQ(model().rating("a"), std::nullopt);
    EXPECT_EQ(compare->presentation()->navDrag(), QSizeF(0, 0));
    EXPECT_EQ(releases.count(), 1);

    // Down rejects, sliding from where the drag left the photo.
    compare->photoDragChanged(QSizeF(3, 90));
    compare->photoDragEnded(QSizeF(3, 90));
    EXPECT_EQ(model().rating("a"), Rating::Reject);
    // The sideways 3 points are dropped, so the slide begins at the 90 points where the photo was
    // actually drawn and does not jump.
    EXPECT_EQ(compare->presentation()->decisionSlideStartOffset(), QSizeF(0, 90));
    // During the slide drags change nothing.
    compare->photoDragChanged(QSizeF(0, -80));
    EXPECT_EQ(compare->presentation()->navDrag(), QSizeF(0, 0));
    // Ends the slide, so that the next drag is accepted and applies to b, which is focused by
    // then.
    clock.advance(200ms);

    // Up keeps.
    compare->photoDragChanged(QSizeF(0, -64));
    compare->photoDragEnded(QSizeF(0, -64));
    EXPECT_EQ(model().rating("b"), Rating::Keep);
    EXPECT_FALSE(compare->presentation()->decisionSlideDown());
}

TEST_F(NavigationTest, InTheGridDragsNeverRateAndDoNotMoveThePhoto)
{
    open("s1", StackCenterMode::grid);
    compare->photoDragChanged(QSizeF(0, 90));
    EXPECT_EQ(compare->presentation()->navDrag(), QSizeF(0, 0));
    // Well past the 64 points that would rate a photo shown alone. In the grid a vertical drag
    // does nothing, while a horizontal one goes to the next stack.
    compare->photoDragEnded(QSizeF(0, 90));
    EXPECT_TRUE(model().ratings().empty());
    compare->photoDragEnded(QSizeF(-90, 0));
    EXPECT_EQ(current(), "s2");
}

TEST_F(NavigationTest, OpeningAPhotoFromTheGridShowsItAlone)
{
    open("s1", StackCenterMode::grid);
    EXPECT_TRUE(compare->center()->gridLayerShown());
    // The focused photo's pane stays, hidden, under the grid.
    EXPECT_EQ(compare->center()->centerPhotoLayerName(), QStringLiteral("pane"));
    EXPECT_FALSE(compare->center()->singlePhotoPlateShown());
    EXPECT_EQ(compare->center()->bestPickURI(), QStringLiteral("a"));
    QSignalSpy animated(compare->presentation(), &StackComparePresentation::centerModeAnimated);
    QSignalSpy zoomResets(model().zoom(), &StackCompareZoom::zoomResetAnimated);
    QSignalSpy layers(compare->center(), &StackCompareCenter::centerLayersChanged);

    compare->openPhoto(QStringLiteral("c"));
    EXPECT_EQ(focused(), "c");
    EXPECT_EQ(model().centerMode(), StackCenterMode::flip);
    // Leaving the grid sends both animation hints, one for the mode and one for the zoom.
    EXPECT_EQ(animated.count(), 1);
    EXPECT_EQ(zoomResets.count(), 1);
    EXPECT_FALSE(compare->center()->gridLayerShown());
    EXPECT_TRUE(compare->center()->singlePhotoPlateShown());
    EXPECT_GT(layers.count(), 0);

    // Already alone: no zoom reset animation.
    compare->openPhoto(QStringLiteral("b"));
    EXPECT_EQ(focused(), "b");
    EXPECT_EQ(zoomResets.count(), 1);

    // The focus stays on b through the change of mode, so opening the focused photo shows b again.
    compare->commands()->setCenterMode(QStringLiteral("grid"));
    compare->openFocusedPhoto();
    EXPECT_EQ(model().centerMode(), StackCenterMode::flip);
    EXPECT_EQ(focused(), "b");
}

TEST_F(NavigationTest, APinchInTheGridOpensThePhotoWithoutAnimation)
{
    open("s1", StackCenterMode::grid);
    QSignalSpy animated(compare->presentation(), &StackComparePresentation::centerModeAnimated);
    // A pinch goes straight to the single photo without the animation hint, unlike opening the
    // photo by command, because the fingers are already moving the zoom.
    compare->commands()->handlePinchStarted();
    EXPECT_EQ(model().centerMode(), StackCenterMode::flip);
    EXPECT_EQ(animated.count(), 0);
    // One photo at a time already: the pinch zooms, nothing else.
    compare->commands()->setCenterMode(QStringLiteral("grid"));
    compare->commands()->setCenterMode(QStringLiteral("flip"));
    compare->commands()->handlePinchStarted();
    EXPECT_EQ(model().centerMode(), StackCenterMode::flip);
}

} // namespace
} // namespace pq::ui::review
