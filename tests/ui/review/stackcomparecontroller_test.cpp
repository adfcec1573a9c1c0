/*
 * Drives the compare controller through ratings, undo, favourite writes and the prompts for a
 * reject destination, and checks the store, the model, the queue and the presentation after each
 * step. The fixture's open() builds the queue, the model and the services, so a test changes the
 * stacks, the catalog or the chooser flag before it calls open(). Store and controller share a
 * clock moved by hand: a slide ends when a test advances it by 200 ms. Favourite writes are tasks,
 * so tests that wait for one run the Qt event loop.
 */
#include "ui/review/stackcomparecontroller.h"

#include <chrono>
#include <map>
#include <stdexcept>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "reviewfakes.h"
#include "reviewfixtures.h"
#include "support/qtwait.h"
#include "ui/common/scriptedfolderchooser.h"
#include "ui/common/settings.h"
#include "ui/common/thumbnailimageprovider.h"

namespace pq::ui::review {
namespace {

using decisions::Rating;

using namespace std::chrono_literals;
using namespace testing;

// Counts the calls of the hook the finishing side fills.
class RecordingCompareController final : public StackCompareController {
public:
    using StackCompareController::StackCompareController;
    // The override does not call the base, so a finished stack starts no auto-advance here; tests
    // that need a pending one start it through autoAdvance().
    int autoAdvanceChecks = 0;
    void scheduleAutoAdvanceIfFinished() override { ++autoAdvanceChecks; }
};

// The item holds the photos only as URIs. Its id has to be a key of `stacks` for the resolver to
// find the photos again.
StackQueueItem itemOf(const std::string& id, const sources::DedupAssetList& photos)
{
    return StackQueueItem{id, urisOf(photos), false, std::nullopt};
}

// Members are destroyed in reverse order: the controller goes before the queue it refers to, and
// both go before the store, the defaults, the chooser and the clock behind the services.
class CompareControllerTest : public ::testing::Test {
protected:
    // Has to stay ahead of the store, which is constructed with it.
    platform::ManualClock clock;
    std::unique_ptr<platform::DefaultsStore> defaults = platform::DefaultsStore::inMemory();
    decisions::ReviewDecisionStore store{"DEV", clock};
    // With both destinations configured a reject brings up no sheet. The first flag is for the
    // photo library, the second for the folders.
    FakeCatalog fakeSources{true, true};
    ui::ScriptedFolderChooser chooser{nullptr};
    // Read when services() runs, so setting it after open() has no effect.
    bool withChooser = true;
    // URIs in the order the writer was called, failed writes included.
    std::vector<std::string> favoriteWrites;
    bool favoriteWriteFails = false;

    // Stack s1: a (recommended, so first), b, c; stack s2: d, e.
    sources::DedupAssetRef a = photo("a", 1000), b = photo("b", 2000), c = photo("c", 3000);
    sources::DedupAssetRef d = photo("d", 4000), e = photo("e", 5000);
    // Read by open() and, at each call, by the resolver. A test that replaces s1 changes the
    // model's photos, while the queue's item for s1 still lists a, b and c.
    std::map<std::string, kit::DuplicateStack> stacks{{"s1", stackOf({a, b, c}, {a})}, {"s2", stackOf({d, e}, {d})}};
    std::unique_ptr<StackReviewQueue> queue;
    std::unique_ptr<RecordingCompareController> compare;

    ReviewServices services()
    {
        ReviewServices s;
        s.decisions = &store;
        s.catalog = fakeSources.catalog;
        s.defaults = defaults.get();
        s.clock = &clock;
        s.folderChooser = withChooser ? &chooser : nullptr;
        // The URI is noted before the failure, so a test can see that a failing write was tried.
        // As this is a coroutine, the exception does not leave the call itself; it is rethrown
        // where the task is awaited.
        s.favoriteWriter = [this](std::shared_ptr<sources::PhotosDedupAsset> asset) -> QCoro::Task<void> {
            favoriteWrites.push_back(asset->uri());
            if (favoriteWriteFails)
                throw std::runtime_error("the library refused");
            co_return;
        };
        return s;
    }

    // Looks the stack up at call time and returns a copy. An id that is not in the map gives
    // nullopt; the undo tests use such ids, "gone" and "elsewhere".
    StackCompareController::ResolveStack resolver()
    {
        return [this](const StackQueueItem& item) -> std::optional<kit::DuplicateStack> {
            const auto found = stacks.find(item.id);
            if (found == stacks.end())
                return std::nullopt;
            return found->second;
        };
    }

    // The queue holds s1 then s2 and shows `shown`.
    void open(const std::string& shown = "s1", StackCenterMode mode = StackCenterMode::flip)
    {
        // A second open() in one test would keep the queue with its undo entries and replace only
        // the controller.
        if (!queue)
            queue = std::make_unique<StackReviewQueue>(
                std::vector<StackQueueItem>{itemOf("s1", {a, b, c}), itemOf("s2", {d, e})}, shown);
        auto model = StackCompareModel::make(stacks.at(shown), kit::BrowserListFilter::everything, &store);
        ASSERT_TRUE(model);
        compare = std::make_unique<RecordingCompareController>(std::move(model), *queue, shown, services(), resolver(),
                                                               [] {});
        // The mode decides how a rating plays out: flip runs the slide and moves the focus at its
        // end, grid does everything within the call.
        compare->model().setCenterMode(mode);
    }

    using Decisions = std::map<std::string, std::string>;
    // Gives a word for each decided URI, such as "kept" or "rejected". An undone rating stays in
    // the map as "withdrawn", so an empty map means that nothing was ever decided.
    Decisions decided() const { return decisionsOf(store); }

    StackCompareModel& model() { return compare->model(); }
    // Empty when no photo is focused, as during a slide.
    std::string focused() { return model().rail()->focusedMemberURI().toStdString(); }
};

// The store and the model change within the call; the focus, the zoom and the auto-advance check
// wait for the end of the slide.
TEST_F(CompareControllerTest, SinglePhotoRejectWritesFirstThenSlidesAndFocusesTheNextPhoto)
{
    open();
    // A zoom and an offset away from their defaults, so that the reset at the end can be seen.
    model().zoom()->setZoom(2.5, QSizeF(30, 40));
    ASSERT_EQ(focused(), "a");
    QSignalSpy slides(compare->presentation(), &StackComparePresentation::decisionSlideChanged);
    // The model shows what the store holds, once the store holds it.
    std::optional<Rating> storedWhenShown;
    // Reads the store at the moment of the signal. If the model changed before the store was
    // written, this would catch nullopt instead of Reject.
    QObject::connect(&model(), &StackCompareModel::ratingsChanged, [&] { storedWhenShown = store.rating("a"); });

    compare->rateFocusedPhoto(Rating::Reject);

    EXPECT_EQ(storedWhenShown, Rating::Reject);
    EXPECT_EQ(decided(), (Decisions{{"a", "rejected"}}));

    // The slide runs downward from the centre; nothing is focused meanwhile.
    EXPECT_TRUE(compare->presentation()->decisionSlideActive());
    EXPECT_TRUE(compare->presentation()->decisionSlideDown());
    EXPECT_EQ(compare->presentation()->decisionSlideURI(), QStringLiteral("a"));
    EXPECT_EQ(compare->presentation()->decisionSlideStartOffset(), QSizeF(0, 0));
    // Progress reads 1.0 before any time has passed and 0.0 once the slide is over.
    EXPECT_EQ(compare->presentation()->decisionSlideProgress(), 1.0);
    EXPECT_EQ(slides.count(), 1);
    EXPECT_EQ(model().rating("a"), Rating::Reject);
    EXPECT_EQ(focused(), "");
    // The check must wait for the slide, or the next stack could come up while the photo is still
    // leaving.
    EXPECT_EQ(compare->autoAdvanceChecks, 0);

    // One millisecond short of the full 200 ms, so a slide that ends too early fails here.
    clock.advance(199ms);
    EXPECT_TRUE(compare->presentation()->decisionSlideActive());
    EXPECT_EQ(focused(), "");

    clock.advance(1ms);
    EXPECT_FALSE(compare->presentation()->decisionSlideActive());
    EXPECT_EQ(compare->presentation()->decisionSlideProgress(), 0.0);
    EXPECT_EQ(focused(), "b");
    EXPECT_EQ(model().zoom()->scale(), 1.0);
    EXPECT_EQ(model().zoom()->offset(), QSizeF(0, 0));
    EXPECT_EQ(compare->autoAdvanceChecks, 1);
    EXPECT_EQ(decided(), (Decisions{{"a", "rejected"}}));
}

TEST_F(CompareControllerTest, SlideGeometryFollowsProgressDirectionAndStart)
{
    open();
    // The size is the offset at which a drag let go of the photo; the slide starts there and not
    // at the centre. Keep moves up, reject moves down.
    compare->rateFocusedPhoto(Rating::Keep, QSizeF(0, -80));
    EXPECT_FALSE(compare->presentation()->decisionSlideDown());
    // Up: from the drag's -80 to 1.05 area heights above.
    EXPECT_DOUBLE_EQ(compare->presentation()->slideOffsetY(0.0, 600), -80.0);
    // The end does not depend on the start: 1.05 * 600 = 630, negative because up is negative.
    EXPECT_DOUBLE_EQ(compare->presentation()->slideOffsetY(1.0, 600), -630.0);
    // Linear between both ends: -80 + 0.5 * (-630 + 80) = -355.
    EXPECT_DOUBLE_EQ(compare->presentation()->slideOffsetY(0.5, 600), -355.0);
    EXPECT_DOUBLE_EQ(compare->presentation()->slideOpacity(0.0), 1.0);
    EXPECT_DOUBLE_EQ(compare->presentation()->slideOpacity(1.0), 0.75);
    // Downward from 0 in an area 400 high, the end is 1.05 * 400 = 420, so half way is 210.
    EXPECT_DOUBLE_EQ(DecisionSlide::offsetY(0, 0.5, 400, DecisionSlide::Direction::down), 210.0);
}

TEST_F(CompareControllerTest, SlideCarriesThePanesPictureElseAThumbnail)
{
    open();
    // The picture is stored with the URI of its photo, and the slide takes it only if that is the
    // photo being rated.
    compare->presentation()->setFocusImage(QStringLiteral("a"), QStringLiteral("image://thumbnail/1024/a"));
    compare->rateFocusedPhoto(Rating::Reject);
    EXPECT_EQ(compare->presentation()->decisionSlideImageSource(), QStringLiteral("image://thumbnail/1024/a"));
    clock.advance(200ms);
    // The slide's end forgets the picture of the photo that left.
    EXPECT_EQ(compare->presentation()->focusImageSource(), QString());

    // The pane's picture is of another photo: the thumbnail is used.
    compare->presentation()->setFocusImage(QStringLiteral("c"), QStringLiteral("image://thumbnail/1024/c"));
    // b has the focus by now, while the picture on hand belongs to c; using it would show the
    // wrong photo sliding away.
    compare->rateFocusedPhoto(Rating::Keep);
    EXPECT_EQ(compare->presentation()->decisionSlideImageSource(), ui::ThumbnailImageProvider::sourceUrl(QStringLiteral("b"), 320));
}

TEST_F(CompareControllerTest, RatingDuringTheSlideChangesNothing)
{
    open();
    compare->rateFocusedPhoto(Rating::Reject);
    // A step during the slide focuses a photo again.
    model().rail()->stepFocus(1, false);
    ASSERT_EQ(focused(), "b");

    // b has the focus, so only the running slide can hold these two ratings back.
    compare->rateFocusedPhoto(Rating::Reject);
    compare->rateFocusedPhoto(Rating::Favorite);
    EXPECT_EQ(decided(), (Decisions{{"a", "rejected"}}));
    // The single entry is that of a. A dropped rating must leave no entry, or undo would take back
    // something that never happened.
    EXPECT_EQ(queue->undoStack().entries().size(), 1u);
    EXPECT_EQ(model().rating("b"), std::nullopt);
    EXPECT_TRUE(favoriteWrites.empty());

    // The ratings dropped during the slide are not made up for at its end, and the focus stays
    // where the step put it.
    clock.advance(200ms);
    EXPECT_EQ(focused(), "b");
    EXPECT_EQ(model().rating("b"), std::nullopt);
    EXPECT_EQ(decided(), (Decisions{{"a", "rejected"}}));
}

TEST_F(CompareControllerTest, ReduceMotionRatesAtOnceWithoutASlide)
{
    open();
    compare->presentation()->setReduceMotion(true);
    QSignalSpy slides(compare->presentation(), &StackComparePresentation::decisionSlideChanged);

    compare->rateFocusedPhoto(Rating::Keep);

    EXPECT_EQ(slides.count(), 0);
    EXPECT_FALSE(compare->presentation()->decisionSlideActive());
    EXPECT_EQ(focused(), "b");
    EXPECT_EQ(model().rating("a"), Rating::Keep);
    EXPECT_EQ(decided(), (Decisions{{"a", "kept"}}));
    EXPECT_EQ(compare->autoAdvanceChecks, 1);
    // No timer is left running: the rating, the move of the focus and the auto-advance check were
    // all done within the call.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(CompareControllerTest, GridRatingChangesTheGridAtOnceWithoutASlide)
{
    open("s1", StackCenterMode::grid);
    QSignalSpy slides(compare->presentation(), &StackComparePresentation::decisionSlideChanged);
    QSignalSpy animated(compare->presentation(), &StackComparePresentation::gridRatingAnimated);

    compare->rateFocusedPhoto(Rating::Favorite);

    EXPECT_EQ(slides.count(), 0);
    // The grid gets this one signal in place of a slide.
    EXPECT_EQ(animated.count(), 1);
    EXPECT_EQ(model().rating("a"), Rating::Favorite);
    EXPECT_EQ(focused(), "b");
    EXPECT_EQ(decided(), (Decisions{{"a", "favorite"}}));
    EXPECT_EQ(compare->autoAdvanceChecks, 1);

    // With reduce motion the grid is not animated either.
    compare->presentation()->setReduceMotion(true);
    // The focus has moved on, so this rates b. The count stays at the 1 left by the first rating.
    compare->rateFocusedPhoto(Rating::Reject);
    EXPECT_EQ(animated.count(), 1);
    EXPECT_EQ(model().rating("b"), Rating::Reject);
}

TEST_F(CompareControllerTest, EveryRatingPushesAnUndoEntryOfTheCurrentItem)
{
    open("s1", StackCenterMode::grid);
    compare->rateFocusedPhoto(Rating::Reject);
    ASSERT_EQ(queue->undoStack().entries().size(), 1u);
    // The fields are the stack, the photo, the rating before and the rating after; nullopt before
    // means that a was undecided.
    EXPECT_EQ(queue->undoStack().entries().back(), (RatingUndoEntry{"s1", "a", std::nullopt, Rating::Reject}));

    // A photo that already has the rating adds nothing; another rating does.
    compare->recordUndo(a, Rating::Reject);
    EXPECT_EQ(queue->undoStack().entries().size(), 1u);
    compare->recordUndo(a, Rating::Favorite);
    // The rating before is taken from what a has at this moment, the Reject given above, so
    // undoing this entry would lead back to Reject and not to undecided.
    EXPECT_EQ(queue->undoStack().entries().back(), (RatingUndoEntry{"s1", "a", Rating::Reject, Rating::Favorite}));

    // No current queue item: nothing is recorded.
    StackReviewQueue empty({});
    // Works on the same store as `compare`, but its queue has no items and therefore no current
    // stack to name in an undo entry.
    RecordingCompareController orphan(StackCompareModel::make(stacks.at("s2"), kit::BrowserListFilter::everything, &store),
                                      empty, "s2", services(), resolver(), [] {});
    orphan.model().setCenterMode(StackCenterMode::grid);
    orphan.rateFocusedPhoto(Rating::Keep);
    EXPECT_TRUE(empty.undoStack().entries().empty());
    // The missing queue item costs only the undo entry; the photo is still rated.
    EXPECT_EQ(orphan.model().rating("d"), Rating::Keep);
}

TEST_F(CompareControllerTest, NothingHappensWithoutAFocusedPhotoOrWithANonRating)
{
    open();
    // A cast can produce values that are no rating. They have to be dropped before anything is
    // stored or recorded for undo.
    compare->rateFocusedPhoto(static_cast<Rating>(3));
    compare->rateFocusedPhoto(static_cast<Rating>(-2));
    EXPECT_TRUE(decided().empty());
    compare->rateFocusedPhoto(Rating::Reject);
    // Lets the slide of a end; until then further ratings would be ignored.
    clock.advance(200ms);
    compare->presentation()->setReduceMotion(true);
    // With reduce motion the focus moves on within each call, so these two lines reject b and then
    // c.
    compare->rateFocusedPhoto(Rating::Reject);
    compare->rateFocusedPhoto(Rating::Reject);
    ASSERT_TRUE(model().isFinished());
    const Decisions before = decided();
    // All three photos are rated and none has the focus, so there is nothing this Keep could apply
    // to.
    compare->rateFocusedPhoto(Rating::Keep);
    EXPECT_EQ(decided(), before);
    // One entry each for a, b and c; the two invalid values and the late Keep added none.
    EXPECT_EQ(queue->undoStack().entries().size(), 3u);
}

struct FavoriteCase {
    const char* name;
    bool libraryPhoto;
    std::optional<bool> preference; // none: never set (on by default)
    // Whether the first photo is expected to be written. The sentinel's write is expected in every
    // row.
    bool written;
};

// Each row runs as a test of its own with a fresh fixture, so a preference set in one row cannot
// reach the next.
class FavoriteTable : public CompareControllerTest, public ::testing::WithParamInterface<FavoriteCase> {};

TEST_P(FavoriteTable, OnlyALibraryPhotoWithThePreferenceOn)
{
    const FavoriteCase& fc = GetParam();
    const auto first = fc.libraryPhoto ? libraryPhoto("lib-1", 1000) : photo("folder-1", 1000);
    // A library photo rated afterwards shows that the write tasks ran.
    const auto sentinel = libraryPhoto("lib-sentinel", 2000);
    stacks.insert_or_assign("s1", stackOf({first, sentinel}, {first}));
    // When the row has no value the key stays unset, which puts the default to the test.
    if (fc.preference)
        defaults->setBool(ui::Settings::favoriteWritesToLibraryKey.name(), *fc.preference);
    // In the grid the second rating counts at once; in flip mode the slide of the first would
    // swallow it.
    open("s1", StackCenterMode::grid);

    compare->rateFocusedPhoto(Rating::Favorite);
    // Switched on for the sentinel in every row. In the row with the preference off, the first
    // photo must still not be written, so the value at the time of its rating is what counts.
    defaults->setBool(ui::Settings::favoriteWritesToLibraryKey.name(), true);
    compare->rateFocusedPhoto(Rating::Favorite);
    ASSERT_TRUE(test::processEventsUntil([&] {
        return std::find(favoriteWrites.begin(), favoriteWrites.end(), "lib-sentinel") != favoriteWrites.end();
    }));
    // Comparing the whole list also catches a photo that is written twice or out of order.
    const std::vector<std::string> expected =
        fc.written ? std::vector<std::string>{first->uri(), "lib-sentinel"} : std::vector<std::string>{"lib-sentinel"};
    EXPECT_EQ(favoriteWrites, expected);
    EXPECT_EQ(model().statusMessage(), std::nullopt);
}

const FavoriteCase favoriteCases[] = {
    {"LibraryPhotoByDefault", true, std::nullopt, true},
    {"LibraryPhotoPreferenceOn", true, true, true},
    {"LibraryPhotoPreferenceOff", true, false, false},
    {"FolderPhotoPreferenceOn", false, true, false},
};

// The row's name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(CompareController, FavoriteTable, ::testing::ValuesIn(favoriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CompareControllerTest, KeepAndRejectNeverWriteTheLibraryFavorite)
{
    // Library photos with the preference at its default, so only the kind of rating stands between
    // them and a write.
    const auto lib = libraryPhoto("lib-1", 1000), lib2 = libraryPhoto("lib-2", 2000);
    stacks.insert_or_assign("s1", stackOf({lib, lib2}, {lib}));
    open("s1", StackCenterMode::grid);
    compare->rateFocusedPhoto(Rating::Keep);
    compare->rateFocusedPhoto(Rating::Reject);
    // Gives a write task started by mistake the chance to run before the list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(favoriteWrites.empty());
}

TEST_F(CompareControllerTest, AFailedFavoriteWriteOnlyShowsInTheStatusLine)
{
    favoriteWriteFails = true;
    const auto lib = libraryPhoto("lib-1", 1000), lib2 = libraryPhoto("lib-2", 2000);
    stacks.insert_or_assign("s1", stackOf({lib, lib2}, {lib}));
    open();
    compare->rateFocusedPhoto(Rating::Favorite);
    ASSERT_TRUE(test::processEventsUntil([&] { return model().statusMessage().has_value(); }));
    EXPECT_EQ(model().statusMessage(), QStringLiteral("Favorite saved in Pelloquintar only"));
    // The failure does not roll the rating back: model and store both keep the favourite.
    EXPECT_EQ(model().rating("lib-1"), Rating::Favorite);
    EXPECT_EQ(decided(), (Decisions{{"lib-1", "favorite"}}));
}

TEST_F(CompareControllerTest, AFavoriteWriteEndingAfterTheScreenWentAwayTouchesNothing)
{
    favoriteWriteFails = true;
    const auto lib = libraryPhoto("lib-1", 1000), lib2 = libraryPhoto("lib-2", 2000);
    stacks.insert_or_assign("s1", stackOf({lib, lib2}, {lib}));
    open("s1", StackCenterMode::grid);
    compare->rateFocusedPhoto(Rating::Favorite);
    // Destroys the controller and its model right after the rating. The writer's list belongs to
    // the fixture and can still be filled.
    compare.reset();
    ASSERT_TRUE(test::processEventsUntil([&] { return !favoriteWrites.empty(); }));
    // One more round for whatever follows the failed write. There is no value to compare: the test
    // passes if nothing reaches for the destroyed controller.
    QCoreApplication::processEvents();
}

TEST_F(CompareControllerTest, UndoOfAnUndecidedPhotoWithdrawsItsDecisionAndItsMark)
{
    open();
    // Without a slide, the undo meets a rating that is complete, with the focus already on b.
    compare->presentation()->setReduceMotion(true);
    compare->rateFocusedPhoto(Rating::Favorite);
    ASSERT_EQ(store.rating(a->uri()), Rating::Favorite);

    compare->undoLastRating();

    EXPECT_EQ(decided(), (Decisions{{"a", "withdrawn"}}));
    // A favourite is also queued as a keep, so the undo has to clear that queue along with the
    // rating.
    EXPECT_TRUE(store.pendingKeepOrder().empty());
    EXPECT_EQ(store.rating(a->uri()), std::nullopt);
    EXPECT_EQ(model().rating("a"), std::nullopt);
    EXPECT_EQ(focused(), "a");
    EXPECT_EQ(model().statusMessage(), QStringLiteral("Undone"));
    // The entry is used up, and the undo does not record an entry of its own.
    EXPECT_FALSE(queue->undoStack().canUndo());
}

TEST_F(CompareControllerTest, UndoEntriesPutThePreviousRatingBack)
{
    open();
    // Applied directly, with no rating given before. The fourth field is never stored: b goes to
    // the previous rating, Reject, and not to Keep.
    compare->applyUndoEntryToDecisionStore(RatingUndoEntry{"s1", "b", Rating::Reject, Rating::Keep});
    compare->applyUndoEntryToDecisionStore(RatingUndoEntry{"s1", "c", Rating::Favorite, Rating::Reject});
    EXPECT_EQ(decided(), (Decisions{{"b", "rejected"}, {"c", "favorite"}}));
    EXPECT_EQ(store.rating(b->uri()), Rating::Reject);
    EXPECT_EQ(store.rating(c->uri()), Rating::Favorite);

    // A photo of another stack is found through that stack; an unknown one
    // leaves the decisions alone.
    compare->applyUndoEntryToDecisionStore(RatingUndoEntry{"s2", "e", Rating::Keep, Rating::Reject});
    compare->applyUndoEntryToDecisionStore(RatingUndoEntry{"s2", "zz", std::nullopt, Rating::Reject});
    compare->applyUndoEntryToDecisionStore(RatingUndoEntry{"gone", "e", std::nullopt, Rating::Reject});
    EXPECT_EQ(decided(), (Decisions{{"b", "rejected"}, {"c", "favorite"}, {"e", "kept"}}));
    // The model shows s1, so d can be found only through the stack named in the entry.
    EXPECT_EQ(compare->assetFor(RatingUndoEntry{"s2", "d", std::nullopt, Rating::Keep}), d);
    EXPECT_EQ(compare->assetFor(RatingUndoEntry{"s2", "zz", std::nullopt, Rating::Keep}), nullptr);
}

TEST_F(CompareControllerTest, UndoDuringTheSlideEndsItAndRestoresThePhoto)
{
    open();
    // Fails the test if it ever fires. The undo has to cancel it, or the screen would leave the
    // stack whose photo has just come back.
    compare->autoAdvance().start(450ms, [] { FAIL() << "the auto-advance ran after an undo"; });
    compare->rateFocusedPhoto(Rating::Reject);
    compare->presentation()->setNavDrag(QSizeF(0, 40));

    // The rating is in the store and on the undo stack from the start of the slide, so it can be
    // undone before the slide ends.
    compare->undoLastRating();

    EXPECT_FALSE(compare->presentation()->decisionSlideActive());
    EXPECT_EQ(compare->presentation()->navDrag(), QSizeF(0, 0));
    EXPECT_EQ(focused(), "a");
    EXPECT_EQ(model().rating("a"), std::nullopt);
    // Runs past both the 200 ms of the slide and the 450 ms of the auto-advance, so a timer that
    // was left behind would show up below.
    clock.advance(1s);
    EXPECT_EQ(focused(), "a");
    EXPECT_EQ(compare->autoAdvanceChecks, 0);
}

TEST_F(CompareControllerTest, UndoOfAnotherStacksRatingSelectsItWithTheUndonePhoto)
{
    open("s1");
    // Store and undo stack are filled by hand, as if e had been rejected while s2 was on the
    // screen.
    store.reject(e);
    queue->undoStack().pushRating(RatingUndoEntry{"s2", "e", std::nullopt, Rating::Reject});

    compare->undoLastRating();

    EXPECT_EQ(queue->currentIDText(), QStringLiteral("s2"));
    // The controller cannot focus a photo of a stack it does not show. It leaves the URI in the
    // queue for whoever shows s2 next.
    EXPECT_EQ(queue->pendingFocusURI(), std::optional<std::string>("e"));
    EXPECT_EQ(decided(), (Decisions{{"e", "withdrawn"}}));
    EXPECT_FALSE(store.flags(*e).hidden);
    // This stack's model was not touched.
    EXPECT_EQ(model().statusMessage(), std::nullopt);
}

TEST_F(CompareControllerTest, UndoOfAStackNoLongerInTheQueueSaysUndone)
{
    open("s1");
    // a is a photo of the shown stack, but the entry names a stack that neither the queue nor the
    // resolver knows, so there is nothing to select.
    queue->undoStack().pushRating(RatingUndoEntry{"elsewhere", "a", std::nullopt, Rating::Keep});
    compare->undoLastRating();
    EXPECT_EQ(queue->currentIDText(), QStringLiteral("s1"));
    EXPECT_EQ(queue->pendingFocusURI(), std::nullopt);
    EXPECT_EQ(model().statusMessage(), QStringLiteral("Undone"));
}

TEST_F(CompareControllerTest, UndoWithNothingToUndoDoesNothing)
{
    open();
    compare->autoAdvance().start(450ms, [] {});
    compare->undoLastRating();
    // With an empty undo stack the call returns before it cancels the auto-advance, unlike an undo
    // that has an entry.
    EXPECT_TRUE(compare->autoAdvance().isPending());
    EXPECT_TRUE(decided().empty());
}

TEST_F(CompareControllerTest, ThePromptAsksForThePhotoLibraryBeforeTheFolders)
{
    // Neither source has a destination yet, so the first reject in either one calls for a sheet.
    fakeSources = FakeCatalog(false, false);
    const auto lib = libraryPhoto("lib-1", 1000);
    const auto folder = photo("folder-1", 2000), other = photo("folder-2", 3000);
    stacks.insert_or_assign("s1", stackOf({folder, lib, other}, {folder}));
    open("s1", StackCenterMode::grid);
    QSignalSpy sheets(compare->prompt(), &StackComparePrompt::destSetupChanged);
    EXPECT_FALSE(compare->prompt()->needsRejectDestinationSetup());

    // The first reject of a folder photo asks for the folders' destination
    // at once, and stops a pending auto-advance.
    compare->autoAdvance().start(450ms, [] {});
    ASSERT_EQ(focused(), "folder-1");
    compare->rateFocusedPhoto(Rating::Reject);
    EXPECT_EQ(compare->prompt()->destinationSetupSourceId(), QStringLiteral("local.folders"));
    EXPECT_FALSE(compare->autoAdvance().isPending());
    compare->prompt()->destinationSetupCancelled();
    EXPECT_FALSE(compare->prompt()->destinationSetupShown());
    // Cancelling only closes the sheet. The need lasts until a destination is configured, so a
    // later reject asks again.
    EXPECT_TRUE(compare->prompt()->needsRejectDestinationSetup());

    // With a library reject pending too, the library comes first; saving it
    // brings the folders' sheet; saving that ends the prompt.
    ASSERT_EQ(focused(), "lib-1");
    compare->rateFocusedPhoto(Rating::Reject);
    EXPECT_EQ(compare->prompt()->destinationSetupSourceId(), QStringLiteral("apple.photos"));
    // The test plays the sheet's part: the destination has to be stored before the prompt is told,
    // because the prompt then looks for a source that still lacks one.
    fakeSources.photos->destination.configured = true;
    compare->prompt()->destinationSetupSaved();
    EXPECT_EQ(compare->prompt()->destinationSetupSourceId(), QStringLiteral("local.folders"));
    // One check for each of the two ratings. The save added none, because it brought up another
    // sheet.
    EXPECT_EQ(compare->autoAdvanceChecks, 2);
    fakeSources.folders->destination.configured = true;
    compare->prompt()->destinationSetupSaved();
    EXPECT_FALSE(compare->prompt()->destinationSetupShown());
    EXPECT_FALSE(compare->prompt()->needsRejectDestinationSetup());
    // The last step of the grid ratings and the save with no new sheet.
    EXPECT_EQ(compare->autoAdvanceChecks, 3);
    // An opening and a closing for each of three sheets: the cancelled one, the library's and the
    // folders' after it.
    EXPECT_EQ(sheets.count(), 6);
}

TEST_F(CompareControllerTest, APromptWhileASheetIsUpOrWithoutRejectsDoesNothing)
{
    fakeSources = FakeCatalog(false, false);
    open("s1", StackCenterMode::grid);
    compare->rateFocusedPhoto(Rating::Keep);
    // Called directly with only a Keep given: an unconfigured destination alone is no reason to
    // ask.
    compare->prompt()->promptForRejectDestinationIfNeeded();
    EXPECT_FALSE(compare->prompt()->destinationSetupShown());

    compare->rateFocusedPhoto(Rating::Reject);
    ASSERT_EQ(compare->prompt()->destinationSetupSourceId(), QStringLiteral("local.folders"));
    QSignalSpy sheets(compare->prompt(), &StackComparePrompt::destSetupChanged);
    // The reject of c counts as a rating, but the sheet already up must not be opened a second
    // time.
    compare->rateFocusedPhoto(Rating::Reject);
    compare->prompt()->promptForRejectDestinationIfNeeded();
    EXPECT_EQ(sheets.count(), 0);
}

TEST_F(CompareControllerTest, ASourceTheCatalogLacksNeverAsks)
{
    fakeSources = FakeCatalog(true, true);
    auto onlyPhotos = FakeCatalog::source(QStringLiteral("apple.photos"), QStringLiteral("Recently Deleted"));
    onlyPhotos->destination.configured = true;
    // The photos here come from folders, and this catalog has no source for them. It must be in
    // place before open(), which hands the catalog to the services.
    fakeSources.catalog = std::make_shared<sources::PhotoSourceCatalog>(
        std::vector<std::shared_ptr<sources::PhotoSource>>{onlyPhotos});
    open("s1", StackCenterMode::grid);
    compare->rateFocusedPhoto(Rating::Reject);
    EXPECT_FALSE(compare->prompt()->destinationSetupShown());
    EXPECT_FALSE(compare->prompt()->needsRejectDestinationSetup());
}

TEST_F(CompareControllerTest, TheSheetsOwnAnswersSaveOrCancelTheRequest)
{
    fakeSources = FakeCatalog(false, false);
    const auto lib = libraryPhoto("lib-1", 1000), folder = photo("folder-1", 2000), other = photo("folder-2", 3000);
    stacks.insert_or_assign("s1", stackOf({lib, folder, other}, {lib}));
    open("s1", StackCenterMode::grid);
    compare->presentation()->setReduceMotion(true);
    compare->rateFocusedPhoto(Rating::Reject);
    ASSERT_EQ(compare->prompt()->destinationSetupSourceId(), QStringLiteral("apple.photos"));
    // A QPointer turns null when its object is destroyed, which lets the test see the old sheet
    // go.
    QPointer<ui::destinations::RejectDestinationSetupController> librarySheet = compare->prompt()->destinationSetup();
    ASSERT_TRUE(librarySheet);
    EXPECT_EQ(librarySheet->step(), ui::destinations::RejectDestinationSetupController::Step::ChooseDestination);
    compare->rateFocusedPhoto(Rating::Reject);
    // The folders now need a destination too, but the open sheet must stay the same object, or the
    // user would lose the step they are on.
    EXPECT_EQ(compare->prompt()->destinationSetup(), librarySheet.data());

    // Saving in the library's sheet stores the choice and brings a fresh
    // sheet for the folders.
    librarySheet->chooseRecoverableDelete();
    EXPECT_TRUE(fakeSources.photos->destination.isConfigured());
    EXPECT_EQ(compare->prompt()->destinationSetupSourceId(), QStringLiteral("local.folders"));
    ASSERT_NE(compare->prompt()->destinationSetup(), nullptr);
    EXPECT_NE(compare->prompt()->destinationSetup(), librarySheet.data());
    // The sheet is replaced while its own chooseRecoverableDelete() is still running, so its
    // deletion is deferred. No event loop runs here, so the test has to deliver that event itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(librarySheet.isNull());

    // Declining on its first step cancels the request.
    compare->prompt()->destinationSetup()->goBack();
    EXPECT_FALSE(compare->prompt()->destinationSetupShown());
    EXPECT_EQ(compare->prompt()->destinationSetup(), nullptr);
    EXPECT_FALSE(fakeSources.folders->destination.isConfigured());
}

TEST_F(CompareControllerTest, WithoutAFolderChooserTheSheetHasNoContent)
{
    withChooser = false;
    // The library is configured and the folders are not, so rejecting the folder photo a asks for
    // a destination.
    fakeSources = FakeCatalog(true, false);
    open("s1", StackCenterMode::grid);
    compare->rateFocusedPhoto(Rating::Reject);
    EXPECT_TRUE(compare->prompt()->destinationSetupShown());
    // A sheet can be requested without a controller behind it, so callers have to check this
    // pointer even while destinationSetupShown() is true.
    EXPECT_EQ(compare->prompt()->destinationSetup(), nullptr);
}

} // namespace
} // namespace pq::ui::review
