// The compare screen's dispatcher and state on its controller: what each
// command does by mode, the undos from the rails, the help flags it shares,
// the input switches and the titles.
#include "ui/review/stackcomparecontroller.h"

#include <algorithm>
#include <chrono>
#include <map>

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "platform/core/notificationcenter.h"
#include "reviewfakes.h"
#include "reviewfixtures.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/helpstate.h"

namespace pq::ui::review {
namespace {

using decisions::Rating;

using namespace std::chrono_literals;
using namespace testing;
using C = StackCompareKeyCommand;

// Records what the dispatcher hands to the screen's other operations; the
// auto-advance waits 0.45 s as the finishing side's does.
class RecordingCompareController final : public StackCompareController {
public:
    using StackCompareController::StackCompareController;
    // Calls in the order made, as text such as "step -1". A new controller starts with an empty
    // list, and tests that reuse one clear it before the next command.
    std::vector<std::string> calls;
    // Counts how often the auto-advance wait ran out. A test reads zero here as proof that the
    // wait was cancelled or has not ended yet.
    int advanced = 0;

    // The overrides don't call the base class, so a step, swipe, open or finish leaves its text in
    // the list and does nothing more. The focus and the queue stay where they were, which lets a
    // test issue several such commands in a row.
    void stepFocus(int step) override { calls.push_back("step " + std::to_string(step)); }
    void swipeFocus(int step) override { calls.push_back("swipe " + std::to_string(step)); }
    void openPhoto(const QString& uri) override { calls.push_back("open " + uri.toStdString()); }
    void finishStackAndAdvance() override { calls.push_back("finish"); }
    void scheduleAutoAdvanceIfFinished() override
    {
        // Starts the wait whether or not the stack is finished, which lets a test begin one by
        // hand at any point. When it runs out only the counter moves; the queue is left alone.
        autoAdvance().start(450ms, [this] { ++advanced; });
    }
};

// The item carries the photos' URIs, not the photos, so items stay valid when the fixture makes
// new photo objects with the same URIs.
StackQueueItem itemOf(const std::string& id, const sources::DedupAssetList& photos,
                      std::optional<std::string> groupTitle = std::nullopt)
{
    return StackQueueItem{id, urisOf(photos), false, std::move(groupTitle)};
}

// Sets up one review session: a store, a queue over three stacks and a controller for the stack on
// screen. The store and the queue outlive single controllers, so a test can open another stack and
// still find the earlier decisions and the undo history.
class CompareCommandsTest : public ::testing::Test {
protected:
    // Declared first because the store takes it by reference and the controller by address;
    // members are destroyed in reverse order, so the clock goes last. Time moves only when a test
    // advances it.
    platform::ManualClock clock;
    std::unique_ptr<platform::DefaultsStore> defaults = platform::DefaultsStore::inMemory();
    std::unique_ptr<decisions::ReviewDecisionStore> store = std::make_unique<decisions::ReviewDecisionStore>("DEV", clock);
    FakeCatalog fakeSources{true, true};
    // Must come before the help state, which is constructed from it.
    platform::NotificationCenter centre;
    ui::HelpState help{centre};
    // Posts of the help-change notification seen so far. Tests either zero it or compare against
    // an earlier reading, since opening a screen or switching a mode may already have posted.
    int helpPosts = 0;

    // s1: a (recommended), b, c; s2: d, e; s3: the single photo f.
    sources::DedupAssetRef a = photo("a", 1000), b = photo("b", 2000), c = photo("c", 3000);
    sources::DedupAssetRef d = photo("d", 4000), e = photo("e", 5000), f = photo("f", 6000);
    // The second list holds the recommended photos. The controller looks stacks up here by id, so
    // a test that changes a stack replaces its entry before calling open().
    std::map<std::string, kit::DuplicateStack> stacks{{"s1", stackOf({a, b, c}, {a})},
                                                      {"s2", stackOf({d, e}, {d})},
                                                      {"s3", stackOf({f}, {f}, kit::DuplicateStackKind::singleton)}};
    // Read only when open() builds a queue. After changing this list a test has to reset the
    // queue, or the old one stays in use.
    std::vector<StackQueueItem> items{itemOf("s1", {a, b, c}), itemOf("s2", {d, e}), itemOf("s3", {f})};
    // Owns the undo history, which is why undo can reach a rating given in a stack opened earlier.
    std::unique_ptr<StackReviewQueue> queue;
    // Declared after everything it refers to, so that it is destroyed first.
    std::unique_ptr<RecordingCompareController> compare;

    CompareCommandsTest()
    {
        centre.observe(ui::firstRunHelpDidChange, &centre, [this](const QVariantMap&) { ++helpPosts; });
    }
    ~CompareCommandsTest() override
    {
        // The controller refers to the queue, the store, the defaults, the clock and the help
        // state, so it goes before any of them.
        compare.reset();
    }

    // Puts a controller for one stack on screen, replacing the one before. It doesn't call
    // appear(), so tests of the help flags and of edited photos do that themselves.
    void open(const std::string& shown = "s1", StackCenterMode mode = StackCenterMode::flip)
    {
        // An existing queue is kept with its current stack and its undo entries; the id passed in
        // doesn't move it. A test that wants the queue on another stack selects it there or resets
        // the queue first.
        if (!queue)
            queue = std::make_unique<StackReviewQueue>(items, shown);
        // The model is made from the store, so photos decided earlier under the same store come up
        // as decided.
        auto model = StackCompareModel::make(stacks.at(shown), kit::BrowserListFilter::everything, store.get());
        ASSERT_TRUE(model);
        ReviewServices s;
        s.decisions = store.get();
        s.catalog = fakeSources.catalog;
        s.defaults = defaults.get();
        s.clock = &clock;
        // The new controller is built before the assignment destroys the old one, so for a moment
        // both exist on the same queue and store.
        compare = std::make_unique<RecordingCompareController>(
            std::move(model), *queue, shown, s,
            [this](const StackQueueItem& item) -> std::optional<kit::DuplicateStack> { return stacks.at(item.id); },
            [] {});
        compare->screen()->setHelpState(&help);
        // Set on the finished controller through its own model, as the local model pointer was
        // moved from and is empty by now.
        compare->model().setCenterMode(mode);
    }

    StackCompareModel& model() { return compare->model(); }
    // The empty string means that no photo is focused, as when every photo of the stack has been
    // rated.
    std::string focused() { return model().rail()->focusedMemberURI().toStdString(); }
    // The focused photo rated in the store and shown, without the screen's
    // other steps.
    void rateFocused(Rating rating) { testing::rateFocused(*store, model(), rating); }
    // Photos and decisions as new: a model made later is seeded from the
    // store.
    void freshPhotos()
    {
        // The order matters: the controller refers to the queue and the store, so it has to be
        // gone before either is replaced.
        compare.reset();
        queue.reset();
        store = std::make_unique<decisions::ReviewDecisionStore>("DEV", clock);
        a = photo("a", 1000);
        b = photo("b", 2000);
        c = photo("c", 3000);
        // The stack still holds the old photo objects, so it is built again from the new ones.
        // Only s1 is renewed; d, e and f stay as they are.
        stacks.insert_or_assign("s1", stackOf({a, b, c}, {a}));
    }
    // The finishing side's wait has begun.
    void pendAutoAdvance()
    {
        // Runs the recording override, so a wait of 450 ms begins even though the stack isn't
        // finished.
        compare->scheduleAutoAdvanceIfFinished();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(compare->autoAdvance().isPending());
    }
};

TEST_F(CompareCommandsTest, StepsAndSwipesGoToTheScreensOperations)
{
    // The sign is the direction: -1 is towards the previous photo, 1 towards the next.
    const std::vector<std::pair<C, std::string>> cases{{C::PreviousPhoto, "step -1"},
                                                       {C::NextPhoto, "step 1"},
                                                       {C::SwipePrevious, "swipe -1"},
                                                       {C::SwipeNext, "swipe 1"}};
    // Both modes have to hand over the same calls, so each command runs once in the grid and once
    // with one photo at a time.
    for (StackCenterMode mode : {StackCenterMode::grid, StackCenterMode::flip}) {
        open("s1", mode);
        for (const auto& [command, call] : cases) {
            // The comparison below is against a list of exactly one call, so the call of the case
            // before must be gone.
            compare->calls.clear();
            compare->commands()->performCommand(command);
            EXPECT_EQ(compare->calls, std::vector<std::string>{call}) << static_cast<int>(command);
        }
    }
}

TEST_F(CompareCommandsTest, TheRatingCommandsRateTheFocusedPhoto)
{
    const std::vector<std::pair<C, Rating>> cases{
        {C::Reject, Rating::Reject}, {C::Keep, Rating::Keep}, {C::Favorite, Rating::Favorite}};
    for (const auto& [command, rating] : cases) {
        // Without new photos and a new store, the photo rated in one case would come up already
        // decided in the next.
        freshPhotos();
        open("s1", StackCenterMode::grid);
        // Taken before the command, because rating moves the focus off the photo.
        const std::string photo = focused();
        compare->commands()->performCommand(command);
        EXPECT_EQ(model().rating(photo), rating);
        // The newest undo entry is at the back.
        EXPECT_EQ(queue->undoStack().entries().back().appliedRating, rating);
    }
    // Nothing is focused: nothing is rated, nothing recorded.
    freshPhotos();
    // Three photos in s1, three ratings: after them the rail is empty and no photo has the focus.
    open("s1", StackCenterMode::grid);
    rateFocused(Rating::Reject);
    rateFocused(Rating::Reject);
    rateFocused(Rating::Reject);
    ASSERT_EQ(focused(), "");
    // Counted after the setup, so only an entry made by the command itself would change the
    // number.
    const auto entries = queue->undoStack().entries().size();
    compare->commands()->performCommand(C::Favorite);
    EXPECT_EQ(queue->undoStack().entries().size(), entries);
}

TEST_F(CompareCommandsTest, RatingKeysFourTimesASecondEachActOnce)
{
    // One photo at a time: each rated photo slides away for 0.2 s, and the
    // finished stack waits before it moves on. Every press acts once: on
    // the photo on screen, or, while the finished stack waits, by opening
    // the next stack at once.
    open("s1", StackCenterMode::flip);
    std::vector<std::string> rated;
    for (int press = 0; press < 4; ++press) {
        // Empty on the fourth press, when all three photos are rated. That press is therefore not
        // added to the list of rated photos.
        const std::string shown = focused();
        compare->commands()->performCommand(C::Reject);
        if (!shown.empty())
            rated.push_back(shown);
        // 250 ms is longer than the 200 ms slide, so every press finds the slide before it over.
        // The presses fall at 0, 250, 500 and 750 ms. The third one finishes the stack, and a wait
        // of 450 ms begun at 500 ms or later can't end before 950 ms, so the fourth press falls
        // inside it.
        clock.advance(250ms);
    }
    EXPECT_EQ(rated, (std::vector<std::string>{"a", "b", "c"}));
    for (const char* uri : {"a", "b", "c"})
        EXPECT_EQ(model().rating(uri), Rating::Reject) << uri;
    // Exactly one call: the first three presses rated without finishing, and the fourth finished
    // without rating.
    EXPECT_EQ(compare->calls, std::vector<std::string>{"finish"}) << "the fourth press opened no next stack";

    // A press while the rated photo still slides away rates the photo that
    // already shows behind it, and that photo slides away in turn.
    freshPhotos();
    open("s1", StackCenterMode::flip);
    compare->calls.clear();
    compare->commands()->performCommand(C::Reject);
    ASSERT_TRUE(compare->presentation()->decisionSlideActive());
    // The model has moved on while the slide still runs: a is the photo sliding away, b the one
    // shown behind it.
    ASSERT_EQ(compare->center()->shownPhotoURI(), QStringLiteral("b"));
    // Half of the 200 ms slide, so a is still on its way out at the second press.
    clock.advance(100ms);
    compare->commands()->performCommand(C::Reject);
    EXPECT_EQ(model().rating("b"), Rating::Reject);
    EXPECT_TRUE(compare->presentation()->decisionSlideActive());
    // One slide is tracked at a time: b's has taken the place of a's.
    EXPECT_EQ(compare->presentation()->decisionSlideURI(), QStringLiteral("b"));
    EXPECT_EQ(compare->center()->shownPhotoURI(), QStringLiteral("c"));
    EXPECT_EQ(model().rating("c"), std::nullopt);
    // With c undecided the stack isn't finished, so neither press may ask for the next stack.
    EXPECT_TRUE(compare->calls.empty());
}

TEST_F(CompareCommandsTest, AReplacedScreenTakesNoCommand)
{
    open("s1", StackCenterMode::grid);
    const std::string shown = focused();
    // The command object can still be reached after this, as a late key press would reach it, but
    // it must no longer act.
    compare->retire();
    compare->commands()->performCommand(C::Reject);
    compare->commands()->performCommand(C::UndoRating);
    EXPECT_EQ(model().rating(shown), std::nullopt);
    // A rating leaves its mark in the model, the undo history and the store, so all three are
    // checked.
    EXPECT_TRUE(queue->undoStack().entries().empty());
    EXPECT_TRUE(store->liveAssetDecisions().empty());
}

TEST_F(CompareCommandsTest, ReturnOpensTheGridsFocusedPhotoElseFinishes)
{
    open("s1", StackCenterMode::grid);
    // In the grid Return belongs to the focused photo, here a, and the stack isn't finished.
    compare->commands()->performCommand(C::FinishStack);
    EXPECT_EQ(compare->calls, std::vector<std::string>{"open a"});

    // One photo at a time Return finishes at once.
    model().setCenterMode(StackCenterMode::flip);
    compare->calls.clear();
    compare->commands()->performCommand(C::FinishStack);
    EXPECT_EQ(compare->calls, std::vector<std::string>{"finish"});

    // The grid with nothing focused finishes too.
    model().setCenterMode(StackCenterMode::grid);
    // Rates all three photos of s1, which leaves nothing for Return to open.
    for (int i = 0; i < 3; ++i)
        rateFocused(Rating::Keep);
    ASSERT_EQ(focused(), "");
    compare->calls.clear();
    compare->commands()->performCommand(C::FinishStack);
    EXPECT_EQ(compare->calls, std::vector<std::string>{"finish"});
}

TEST_F(CompareCommandsTest, EscapeEndsWhatsThisFirstThenGoesBackByMode)
{
    open("s1", StackCenterMode::flip);
    // Zoom and offset both differ from the fit values, so the later checks can tell whether each
    // of them was reset.
    model().zoom()->setZoom(3.0, QSizeF(40, 20));
    QSignalSpy dismissed(compare.get(), &StackCompareController::dismissRequested);
    help.setWhatsThisModeActive(true);
    pendAutoAdvance();
    // Read once the mode is on, so that the comparison below counts only the post made by its end.
    const int posts = helpPosts;

    // Only the mode ends; the wait goes on.
    compare->commands()->performCommand(C::GoBack);
    // One Escape does one thing. While the mode is on it is used up by ending the mode, so wait,
    // centre mode and zoom must all be untouched.
    EXPECT_FALSE(help.whatsThisModeActive());
    EXPECT_EQ(helpPosts, posts + 1);
    EXPECT_TRUE(compare->autoAdvance().isPending());
    EXPECT_EQ(model().centerMode(), StackCenterMode::flip);
    EXPECT_EQ(model().zoom()->scale(), 3.0);

    // Then back to the grid, at fit, and the wait is over.
    compare->commands()->performCommand(C::GoBack);
    EXPECT_FALSE(compare->autoAdvance().isPending());
    EXPECT_EQ(model().centerMode(), StackCenterMode::grid);
    EXPECT_EQ(model().zoom()->scale(), 1.0);
    EXPECT_EQ(model().zoom()->offset(), QSizeF(0, 0));
    // Going from one photo back to the grid uses up the key press as well; the close request comes
    // only with the next one.
    EXPECT_EQ(dismissed.count(), 0);

    // From the grid the screen asks to close.
    compare->commands()->performCommand(C::GoBack);
    EXPECT_EQ(dismissed.count(), 1);
    // Well past the 450 ms of the wait begun above, so a wait that had only been hidden would show
    // up in the counter.
    clock.advance(1s);
    EXPECT_EQ(compare->advanced, 0);
}

TEST_F(CompareCommandsTest, EscapeOnAOnePhotoStackCloses)
{
    // With a single photo there is no grid to go back to, so the first Escape already asks to
    // close.
    open("s3", StackCenterMode::flip);
    QSignalSpy dismissed(compare.get(), &StackCompareController::dismissRequested);
    compare->commands()->performCommand(C::GoBack);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(model().centerMode(), StackCenterMode::flip);
    // Nor does the grid toggle leave single-photo mode.
    compare->commands()->toggleCenterMode();
    EXPECT_EQ(model().centerMode(), StackCenterMode::flip);
}

TEST_F(CompareCommandsTest, TheGridToggleSwitchesBothWays)
{
    open("s1", StackCenterMode::grid);
    compare->commands()->toggleCenterMode();
    EXPECT_EQ(model().centerMode(), StackCenterMode::flip);
    // Zoomed in first, since the way back to the grid has to return the picture to fit.
    model().zoom()->setZoom(2.0, QSizeF(10, 10));
    compare->commands()->toggleCenterMode();
    EXPECT_EQ(model().centerMode(), StackCenterMode::grid);
    EXPECT_EQ(model().zoom()->scale(), 1.0);
}

TEST_F(CompareCommandsTest, ClearTakesBackARatingInTheStoreWithoutAnUndoEntryAndAlwaysSaves)
{
    open("s1", StackCenterMode::grid);
    compare->commands()->performCommand(C::Reject);
    ASSERT_EQ(queue->undoStack().entries().size(), 1u);
    // A copy of the entry, compared whole at the end: clearing must neither add an entry nor alter
    // this one.
    const RatingUndoEntry newest = queue->undoStack().entries().back();

    // The focused photo is undecided: nothing to take back, nothing said.
    ASSERT_EQ(focused(), "b");
    compare->commands()->performCommand(C::ClearRating);
    EXPECT_EQ(model().statusMessage(), std::nullopt);
    // No record at all is written for b, not even a withdrawn one, because there was no decision
    // to take back.
    EXPECT_FALSE(store->liveAssetDecisions().contains("b"));

    // Decided elsewhere while it is shown: it stays in view, and Clear
    // Rating takes the decision back in the store too.
    store->keep(b, true);
    // The store's announcement reaches the model through the event loop. Before this call the
    // model would still show b as undecided.
    QCoreApplication::processEvents();
    ASSERT_EQ(focused(), "b");
    // The true passed to keep() makes it a favourite.
    ASSERT_EQ(model().rating("b"), Rating::Favorite);
    compare->commands()->performCommand(C::ClearRating);
    EXPECT_EQ(model().statusMessageText(), QStringLiteral("Cleared"));
    EXPECT_EQ(model().rating("b"), std::nullopt);
    EXPECT_EQ(focused(), "b");
    // The record stays and is marked withdrawn; it isn't deleted.
    EXPECT_EQ(decisionsOf(*store).at("b"), "withdrawn");
    // The favourite on b was the only keep, as a was rejected, so the pending order must be empty
    // again.
    EXPECT_TRUE(store->pendingKeepOrder().empty());
    EXPECT_EQ(store->rating(b->uri()), std::nullopt);
    ASSERT_EQ(queue->undoStack().entries().size(), 1u);
    EXPECT_EQ(queue->undoStack().entries().back(), newest);

    // Without a focused photo it still saves the stack and checks the
    // destination.
    for (int i = 0; i < 2; ++i)
        compare->rateFocusedPhoto(Rating::Reject);
    // a was rejected at the start, and b and c just now, so all three are decided and the rail is
    // empty.
    ASSERT_EQ(focused(), "");
    ASSERT_TRUE(store->decision({a, b, c}).isDecided());
    // The destination is taken away only after the last rating, so that the prompt checked below
    // comes from the Clear Rating command.
    fakeSources.folders->destination.configured = false;
    QCoreApplication::processEvents();
    // No longer right after the last rating (that X takes it back, below).
    compare->cancelAutoAdvance();
    // Made after the pending announcements have been delivered, so the one signal counted below
    // belongs to the command.
    QSignalSpy filed(store.get(), &decisions::ReviewDecisionStore::decisionsChanged);
    compare->commands()->performCommand(C::ClearRating);
    QCoreApplication::processEvents();
    EXPECT_EQ(filed.count(), 1);
    // Once the rating keys have rested.
    clock.advance(StackComparePrompt::quietBeforePrompt);
    // The prompt holds back until the quiet time has passed, hence the clock step before this
    // check.
    EXPECT_TRUE(compare->prompt()->destinationSetupShown());
}

// X right after a stack's last rating, while the finished stack waits to
// move on, takes that rating back and keeps the stack.
TEST_F(CompareCommandsTest, ClearRightAfterTheStacksLastRatingTakesItBack)
{
    open("s1", StackCenterMode::grid);
    // Each rating moves the focus on, so the loop ends when the last undecided photo is kept.
    while (!model().isFinished())
        compare->rateFocusedPhoto(Rating::Keep);
    // This pending wait is what marks the moment right after the last rating; the second half of
    // the test cancels it and gets the other behaviour.
    ASSERT_TRUE(compare->autoAdvancePending());
    const std::size_t entries = queue->undoStack().entries().size();
    // Copied out, because the entry it comes from is about to leave the history.
    const std::string last = queue->undoStack().entries().back().assetURI;

    compare->commands()->performCommand(C::ClearRating);
    EXPECT_FALSE(compare->autoAdvancePending());
    EXPECT_FALSE(model().isFinished());
    EXPECT_EQ(model().rating(last), std::nullopt);
    // A keep also queues the photo for its destination. Taking the rating back has to remove it
    // from that order too, not just from the model.
    EXPECT_EQ(std::count(store->pendingKeepOrder().begin(), store->pendingKeepOrder().end(), last), 0);
    // Unlike clearing a focused photo, which leaves the history alone, this takes the entry out. A
    // later undo then finds the rating before it.
    EXPECT_EQ(queue->undoStack().entries().size(), entries - 1) << "the rating left the undo history";
    EXPECT_EQ(model().statusMessageText(), QStringLiteral("Cleared"));
    clock.advance(1s);
    EXPECT_EQ(queue->current()->id, "s1") << "the stack moved on";

    // Not right after the last rating: X only clears the focused photo.
    compare->rateFocusedPhoto(Rating::Keep);
    // With the wait gone, and no photo focused after the last rating, the command has nothing to
    // clear and the stack stays finished.
    compare->cancelAutoAdvance();
    compare->commands()->performCommand(C::ClearRating);
    EXPECT_TRUE(model().isFinished());
}

TEST_F(CompareCommandsTest, UndoCommandTakesBackTheNewestRatingAcrossStacks)
{
    open("s1", StackCenterMode::grid);
    compare->commands()->performCommand(C::Reject);
    // The queue has to be moved by hand, since open() keeps the existing queue and wouldn't change
    // its current stack.
    ASSERT_TRUE(queue->select("s2"));
    open("s2", StackCenterMode::flip);
    compare->commands()->performCommand(C::Keep);
    // Makes sure the undo below meets a slide still in progress and has to end it.
    ASSERT_TRUE(compare->presentation()->decisionSlideActive());

    // The slide goes at once; the photo is back in this stack.
    compare->commands()->performCommand(C::UndoRating);
    EXPECT_FALSE(compare->presentation()->decisionSlideActive());
    EXPECT_EQ(model().rating("d"), std::nullopt);
    EXPECT_EQ(model().statusMessageText(), QStringLiteral("Undone"));

    // The older rating was given in s1: the review goes back there.
    compare->commands()->performCommand(C::UndoRating);
    // The open controller still belongs to s2. The undo moves the shared queue back to s1 and
    // leaves a there as the photo to focus once that stack is shown.
    EXPECT_EQ(queue->currentIDText(), QStringLiteral("s1"));
    EXPECT_EQ(queue->pendingFocusURI(), std::optional<std::string>("a"));
}

TEST_F(CompareCommandsTest, EveryChangeOfARatingCancelsTheAutoAdvance)
{
    // The restore cases name the photos that the setup puts on each rail: a is rejected, b is
    // kept. Photo c stays undecided, which gives the rating case something to rate.
    const std::vector<std::pair<std::string, std::function<void(RecordingCompareController&)>>> cases{
        {"rating", [](auto& c) { c.commands()->performCommand(C::Keep); }},
        {"clear", [](auto& c) { c.commands()->performCommand(C::ClearRating); }},
        {"undo", [](auto& c) { c.commands()->performCommand(C::UndoRating); }},
        {"goBack", [](auto& c) { c.commands()->performCommand(C::GoBack); }},
        {"restore rejected", [](auto& c) { c.commands()->restoreRejectedFromRail(QStringLiteral("a")); }},
        {"restore kept", [](auto& c) { c.commands()->restoreKeptFromRail(QStringLiteral("b")); }},
    };
    for (const auto& [name, act] : cases) {
        freshPhotos();
        open("s1", StackCenterMode::grid);
        compare->commands()->performCommand(C::Reject); // a
        compare->commands()->performCommand(C::Keep);  // b
        // Started directly, so a wait is certainly pending in every case, whatever the two ratings
        // before it did.
        compare->autoAdvance().start(450ms, [this] { ++compare->advanced; });
        act(*compare);
        // A rating schedules anew; everything else leaves nothing pending.
        if (name != "rating") {
            EXPECT_FALSE(compare->autoAdvance().isPending()) << name;
        }
        // One millisecond short of the 450 ms. Even the rating case, which has a wait running,
        // must not have advanced yet.
        clock.advance(449ms);
        EXPECT_EQ(compare->advanced, 0) << name;
    }
}

TEST_F(CompareCommandsTest, RailRestoresDropThePhotosEntriesAndClearTheStore)
{
    open("s1", StackCenterMode::grid);
    compare->commands()->performCommand(C::Reject); // a
    compare->commands()->performCommand(C::Keep);  // b
    model().rail()->focus("c", false);
    compare->commands()->performCommand(C::Favorite); // c
    // The stack counts as decided once all three photos are, which the restore below then undoes.
    ASSERT_TRUE(store->decision({a, b, c}).isDecided());

    compare->commands()->restoreRejectedFromRail(QStringLiteral("a"));
    EXPECT_EQ(model().rating("a"), std::nullopt);
    EXPECT_EQ(focused(), "a");
    EXPECT_EQ(model().statusMessageText(), QStringLiteral("Restored"));
    // Only a's record changes; the decisions on b and c are untouched.
    EXPECT_EQ(decisionsOf(*store), (std::map<std::string, std::string>{{"a", "withdrawn"}, {"b", "kept"}, {"c", "favorite"}}));
    // The stack waits for a again.
    EXPECT_FALSE(store->decision({a, b, c}).isDecided());
    std::vector<std::string> entryURIs;
    for (const RatingUndoEntry& entry : queue->undoStack().entries())
        entryURIs.push_back(entry.assetURI);
    // The entry for a was the oldest, so a restore finds entries by photo and doesn't simply take
    // the newest. The rest keep their order.
    EXPECT_EQ(entryURIs, (std::vector<std::string>{"b", "c"}));

    // Favourites are restored from the kept rail as well.
    compare->commands()->restoreKeptFromRail(QStringLiteral("c"));
    EXPECT_EQ(model().rating("c"), std::nullopt);
    EXPECT_EQ(focused(), "c");
    EXPECT_EQ(decisionsOf(*store).at("c"), "withdrawn");
    ASSERT_EQ(queue->undoStack().entries().size(), 1u);
    EXPECT_EQ(queue->undoStack().entries().back().assetURI, "b");

    // The undo that follows takes back b, never the withdrawn ratings.
    compare->undoLastRating();
    // b is the only entry left, so this undo also empties the history.
    EXPECT_EQ(model().rating("b"), std::nullopt);
    EXPECT_FALSE(queue->undoStack().canUndo());
}

TEST_F(CompareCommandsTest, TheScreensFlagsArePostedOncePerChange)
{
    defaults->setBool(ui::explainerCompletedKey, true);
    open();
    // Opening alone shows no coach. It waits for appear(), even with the explainer completed.
    EXPECT_FALSE(compare->screen()->showRankCoach());
    QSignalSpy screenFlag(&help, &ui::HelpState::reviewScreenVisibleChanged);
    QSignalSpy coachFlag(&help, &ui::HelpState::rankCoachVisibleChanged);
    // Opening the screen may have posted already; from here on only appear() and disappear()
    // count.
    helpPosts = 0;

    // Called twice on purpose: the second call changes no flag and so must not post again.
    compare->screen()->appear();
    compare->screen()->appear();
    EXPECT_TRUE(help.reviewScreenVisible());
    EXPECT_TRUE(help.rankCoachVisible());
    EXPECT_TRUE(compare->screen()->showRankCoach());
    EXPECT_TRUE(compare->screen()->suppressCommitCoach());
    EXPECT_EQ(screenFlag.count(), 1);
    EXPECT_EQ(coachFlag.count(), 1);
    // One post for each of the two flags, the visible screen and the visible coach.
    EXPECT_EQ(helpPosts, 2);

    compare->screen()->refreshHelpState();
    // A refresh compares with the flags already set and finds nothing to post.
    EXPECT_EQ(helpPosts, 2);

    compare->screen()->disappear();
    compare->screen()->disappear();
    EXPECT_FALSE(help.reviewScreenVisible());
    EXPECT_FALSE(help.rankCoachVisible());
    EXPECT_EQ(screenFlag.count(), 2);
    EXPECT_EQ(coachFlag.count(), 2);
    // The two posts from appearing plus two from disappearing, one for each flag that went back.
    EXPECT_EQ(helpPosts, 4);
}

TEST_F(CompareCommandsTest, TheRankCoachHidesInWhatsThisModeAndOnceDismissed)
{
    defaults->setBool(ui::explainerCompletedKey, true);
    open();
    compare->screen()->appear();
    ASSERT_TRUE(compare->screen()->showRankCoach());

    // The mode hides it; its end brings it back (the screen hears the post).
    help.setWhatsThisModeActive(true);
    EXPECT_FALSE(compare->screen()->showRankCoach());
    EXPECT_TRUE(compare->screen()->whatsThisActive());
    EXPECT_FALSE(help.rankCoachVisible());
    // Escape ends just the mode here, so the screen stays open and the coach can return.
    compare->commands()->performCommand(C::GoBack);
    EXPECT_TRUE(compare->screen()->showRankCoach());
    EXPECT_FALSE(compare->screen()->whatsThisActive());

    compare->screen()->dismissRankCoach();
    EXPECT_FALSE(compare->screen()->showRankCoach());
    EXPECT_FALSE(help.rankCoachVisible());
    // The rank coach was the reason to hold the commit coach back, so dismissing it lifts that.
    EXPECT_FALSE(compare->screen()->suppressCommitCoach());
    // The dismissal is written to the defaults, which outlive the controller; that is how the next
    // screen knows of it.
    EXPECT_EQ(defaults->optionalBoolean(QStringLiteral("dedupHelpCoachRankDismissed")), true);

    // And on every later screen.
    compare->screen()->disappear();
    open("s2");
    compare->screen()->appear();
    EXPECT_FALSE(compare->screen()->showRankCoach());

    // The destination sheet keeps the commit coach away on its own.
    fakeSources.folders->destination.configured = false;
    compare->commands()->performCommand(C::Reject);
    // As the sheet appears only after the rating keys have rested, the clock has to pass the quiet
    // time first.
    clock.advance(StackComparePrompt::quietBeforePrompt);
    ASSERT_TRUE(compare->prompt()->destinationSetupShown());
    // The rank coach stays dismissed, so the sheet alone accounts for the suppression here.
    EXPECT_TRUE(compare->screen()->suppressCommitCoach());
}

TEST_F(CompareCommandsTest, AnEditedPhotoBumpsTheTokenOnlyForMembers)
{
    open();
    // The screen listens for edited photos only between appear() and disappear().
    compare->screen()->appear();
    // Gives the focused photo a picture, so that the checks below can tell a dropped picture from
    // one that was never there.
    compare->presentation()->setFocusImage(QStringLiteral("a"), QStringLiteral("image://thumbnail/1024/a"));
    QSignalSpy tokens(compare->screen(), &StackCompareScreenState::editedContentTokenChanged);
    const QString name = QStringLiteral("Pelloquintar.AssetContentDidChange");

    // Three posts that must be ignored: a photo of another stack, a URI that isn't text, and no
    // URI at all.
    centre.post(name, {{QStringLiteral("assetUri"), QStringLiteral("d")}});
    centre.post(name, {{QStringLiteral("assetUri"), 42}});
    centre.post(name, {});
    EXPECT_EQ(tokens.count(), 0);

    // Another photo of the stack: the token only.
    centre.post(name, {{QStringLiteral("assetUri"), QStringLiteral("b")}});
    // The token counts edits to the stack's photos, so the three posts before have left no gap.
    EXPECT_EQ(compare->screen()->editedContentToken(), 1);
    EXPECT_EQ(compare->presentation()->focusImageURI(), QStringLiteral("a"));

    // The focused one: its picture is loaded again.
    centre.post(name, {{QStringLiteral("assetUri"), QStringLiteral("a")}});
    EXPECT_EQ(compare->screen()->editedContentToken(), 2);
    // An empty URI means the picture was dropped and has to be fetched anew, as the old one shows
    // the photo before the edit.
    EXPECT_EQ(compare->presentation()->focusImageURI(), QString());

    // Gone from the screen, it hears nothing.
    compare->screen()->disappear();
    centre.post(name, {{QStringLiteral("assetUri"), QStringLiteral("b")}});
    EXPECT_EQ(compare->screen()->editedContentToken(), 2);
}

TEST_F(CompareCommandsTest, NavigationTargetsCountTheRailAndTheQueue)
{
    struct Case {
        std::string name;
        std::vector<StackQueueItem> items;
        std::string shown;
        int railRatings; // photos rated off the rail first
        bool expected;
    };
    // The cases share one store. The second one leaves two photos of s1 decided, so the first,
    // which needs all three on the rail, has to run before it.
    const std::vector<Case> cases{
        {"rail of three, alone", {itemOf("s1", {a, b, c})}, "s1", 0, true},
        {"rail of one, alone", {itemOf("s1", {a, b, c})}, "s1", 2, false},
        {"one photo, a stack after", {itemOf("s3", {f}), itemOf("s2", {d, e})}, "s3", 0, true},
        {"one photo, a stack before", {itemOf("s2", {d, e}), itemOf("s3", {f})}, "s3", 0, true},
        {"one photo, alone", {itemOf("s3", {f})}, "s3", 0, false},
    };
    for (const Case& test : cases) {
        items = test.items;
        // Needed for the new items to take effect, since open() would otherwise go on with the
        // queue of the case before.
        queue.reset();
        open(test.shown, StackCenterMode::grid);
        // Two of three rated leaves one photo on the rail. With no other stack in the queue there
        // is then nowhere to go.
        for (int i = 0; i < test.railRatings; ++i)
            rateFocused(Rating::Keep);
        EXPECT_EQ(compare->screen()->hasNavigationTargets(), test.expected) << test.name;
    }
    // Pending continuation groups count as well.
    queue = std::make_unique<StackReviewQueue>(
        std::vector<StackQueueItem>{itemOf("s3", {f})}, "s3",
        std::vector<StackQueueContinuationGroup>{{"g", "Later", {"d", "e"}}},
        [this](const StackQueueContinuationGroup&) { return std::vector<StackQueueItem>{itemOf("s2", {d, e})}; });
    // Finds the queue set above and keeps it. s3 has one photo and no neighbour, so only the
    // pending group can make the answer true.
    open("s3");
    EXPECT_TRUE(compare->screen()->hasNavigationTargets());
}

TEST_F(CompareCommandsTest, AZoomAbove105StopsSwipesAndScrollsButNotKeys)
{
    open("s1", StackCenterMode::flip);
    QSignalSpy switches(compare->screen(), &StackCompareScreenState::inputSwitchesChanged);
    EXPECT_TRUE(compare->screen()->photoNavEnabled());
    EXPECT_TRUE(compare->screen()->rateSwipeEnabled());

    // The limit itself still counts as unzoomed: 1.05 leaves swiping on, 1.06 turns it off.
    model().zoom()->setZoom(1.05, QSizeF(0, 0));
    EXPECT_TRUE(compare->screen()->photoNavEnabled());
    EXPECT_TRUE(compare->screen()->rateSwipeEnabled());
    model().zoom()->setZoom(1.06, QSizeF(0, 0));
    EXPECT_FALSE(compare->screen()->photoNavEnabled());
    EXPECT_FALSE(compare->screen()->rateSwipeEnabled());
    EXPECT_GE(switches.count(), 1);

    // Keys still rate.
    compare->commands()->performCommand(C::Reject);
    EXPECT_EQ(model().rating("a"), Rating::Reject);
    // And nothing swipes during the slide.
    model().zoom()->setZoom(1.0, QSizeF(0, 0));
    // The zoom is back at fit, so the slide begun by the rejection is the only thing left that can
    // hold the switches off.
    EXPECT_FALSE(compare->screen()->photoNavEnabled());
    EXPECT_FALSE(compare->screen()->rateSwipeEnabled());
    EXPECT_FALSE(compare->screen()->navigationArrowsShown());
    // Exactly the length of the slide, after which the switches come back without further input.
    clock.advance(200ms);
    EXPECT_TRUE(compare->screen()->photoNavEnabled());

    // The grid never rates by swiping.
    model().setCenterMode(StackCenterMode::grid);
    // Moving between photos stays possible in the grid; only rating by swipe is tied to showing
    // one photo at a time.
    EXPECT_FALSE(compare->screen()->rateSwipeEnabled());
    EXPECT_TRUE(compare->screen()->photoNavEnabled());
}

TEST_F(CompareCommandsTest, TitlesFollowTheStacksKind)
{
    struct Case {
        kit::DuplicateStackKind kind;
        sources::DedupAssetList members;
        QString title;
    };
    // The number of photos comes into it too: a near-duplicate stack with one member is titled
    // like a single photo.
    const std::vector<Case> cases{
        {kit::DuplicateStackKind::burstIdentifier, {a, b}, QStringLiteral("Burst")},
        {kit::DuplicateStackKind::nearDuplicate, {a, b}, QStringLiteral("Duplicate Stack")},
        {kit::DuplicateStackKind::nearDuplicate, {a}, QStringLiteral("Photo")},
        {kit::DuplicateStackKind::singleton, {a}, QStringLiteral("Photo")},
        {kit::DuplicateStackKind::isolatedEvent, {a, b}, QStringLiteral("Group")},
    };
    for (const Case& test : cases) {
        stacks.insert_or_assign("s1", stackOf(test.members, {a}, test.kind));
        // Gives each kind a queue of its own, so nothing carries over from the case before.
        queue.reset();
        open("s1");
        EXPECT_EQ(compare->screen()->title(), test.title) << static_cast<int>(test.kind);
    }

    // A continuation group's title follows the summary.
    items = {itemOf("s2", {d, e}, "Lisbon")};
    queue.reset();
    open("s2");
    EXPECT_EQ(compare->screen()->subtitle(), model().decisionSummaryText() + QStringLiteral(" · Lisbon"));
    QSignalSpy subtitles(compare->screen(), &StackCompareScreenState::subtitleChanged);
    compare->commands()->performCommand(C::Keep);
    // Rating a photo changes the decision summary, which is the first part of the subtitle, so the
    // subtitle has to announce itself too. The check sets only a lower bound on the number of
    // signals.
    EXPECT_GE(subtitles.count(), 1);
}

TEST_F(CompareCommandsTest, DecisionsMadeElsewhereShowAtOnce)
{
    open("s1", StackCenterMode::grid);
    ASSERT_EQ(focused(), "a");
    // Another machine's decisions arrive (a reload, a merge): the store
    // announces them, the screen follows in the same turn of the event loop.
    store->reject(b);
    store->keep(c, true);
    // The store has changed but its announcement hasn't been delivered, so the model still shows
    // the old state.
    EXPECT_EQ(model().rating("b"), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(model().rating("b"), Rating::Reject);
    EXPECT_EQ(model().rating("c"), Rating::Favorite);
    // Photos decided elsewhere leave the rail as if they had been rated here.
    EXPECT_EQ(urisOf(model().rail()->railMembers()), (std::vector<std::string>{"a"}));
    EXPECT_EQ(urisOf(model().rejectedOrdered()), (std::vector<std::string>{"b"}));
    EXPECT_EQ(urisOf(model().keptOrdered()), (std::vector<std::string>{"c"}));

    // Withdrawn or changed elsewhere: the screen shows that too.
    store->clear(b);
    // Goes straight from favourite to rejected, with no clear in between, so the photo has to
    // change rails.
    store->reject(c);
    QCoreApplication::processEvents();
    EXPECT_EQ(model().rating("b"), std::nullopt);
    EXPECT_EQ(model().rating("c"), Rating::Reject);
    // b returns to its place in the stack's order, and the focus stays on a throughout.
    EXPECT_EQ(urisOf(model().rail()->railMembers()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(focused(), "a");
    EXPECT_TRUE(model().keptOrdered().empty());
}

TEST_F(CompareCommandsTest, TheFocusedPhotosSourceChoosesEditOrReveal)
{
    const sources::DedupAssetRef library = libraryPhoto("L1", 500);
    stacks.insert_or_assign("s1", stackOf({library, a}, {library}));
    open("s1", StackCenterMode::flip);
    QSignalSpy sources(compare->screen(), &StackCompareScreenState::focusedPhotoSourceChanged);
    ASSERT_EQ(focused(), library->uri());
    EXPECT_EQ(compare->screen()->focusedPhotoSource(), QStringLiteral("library"));
    model().rail()->focus("a", false);
    EXPECT_EQ(compare->screen()->focusedPhotoSource(), QStringLiteral("folder"));
    // One signal for the one move from a library photo to a folder photo.
    EXPECT_EQ(sources.count(), 1);
    compare->commands()->performCommand(C::Keep);
    EXPECT_EQ(compare->screen()->focusedPhotoSource(), QString());
}

TEST_F(CompareCommandsTest, AFocusChangeDropsThePictureOfTheOtherPhoto)
{
    open("s1", StackCenterMode::flip);
    compare->presentation()->setFocusImage(QStringLiteral("a"), QStringLiteral("image://thumbnail/1024/a"));
    // Focusing the photo that already has the focus must not throw its picture away.
    model().rail()->focus("a", false);
    EXPECT_EQ(compare->presentation()->focusImageURI(), QStringLiteral("a"));
    model().rail()->focus("b", false);
    // URI and source are cleared together, so b is never shown with a's picture.
    EXPECT_EQ(compare->presentation()->focusImageURI(), QString());
    EXPECT_EQ(compare->presentation()->focusImageSource(), QString());
}

TEST_F(CompareCommandsTest, CommandNumbersOutsideTheTableAreIgnored)
{
    open("s1", StackCenterMode::grid);
    // Numbers on either side of the table. The cast lets them through to the dispatcher, which has
    // to ignore them.
    compare->commands()->performCommand(static_cast<C>(-1));
    compare->commands()->performCommand(static_cast<C>(11));
    EXPECT_TRUE(compare->calls.empty());
    // A valid command afterwards shows that the dispatcher still works, and the list holding just
    // this call shows that the two before it left nothing behind.
    compare->commands()->performCommand(C::NextPhoto);
    EXPECT_EQ(compare->calls, std::vector<std::string>{"step 1"});
}

} // namespace
} // namespace pq::ui::review
