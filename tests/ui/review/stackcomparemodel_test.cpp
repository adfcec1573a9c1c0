/*
 * Exercises the model behind the screen that compares the photos of one stack: which photos wait
 * on the rail, which went to the kept and rejected rows, which one is focused, and what text, zoom
 * and signals go with that. Decisions live in a ReviewDecisionStore that the tests change, and the
 * model shows them. A change reaches the model either through a direct call made after the store
 * was changed, which takes effect at once, or through the store's own announcement, which arrives
 * when the event loop runs. A test therefore changes the store first, then calls the model or
 * processEvents(), and then reads the result.
 */
#include "ui/review/stackcomparemodel.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/manualclock.h"
#include "ui/review/reviewfakes.h"
#include "ui/review/reviewfixtures.h"

namespace pq::ui::review {
namespace {

using decisions::Rating;

using kit::BrowserListFilter;
using sources::DedupAssetList;
using sources::DedupAssetRef;
using testing::photo;
using testing::recordFlags;
using testing::stackOf;
using testing::urisOf;
using URIs = std::vector<std::string>;

// Four photos taken one after the other: with nothing recommended the
// newest, d, comes first. Their decisions are in a store of the test's.
class StackCompareModelTest : public ::testing::Test {
protected:
    // The model takes its starting ratings from what the store holds at this moment, so decisions
    // meant to be there from the start are made before this call. It is handed the bare store
    // pointer, so the store must outlive the returned model.
    std::unique_ptr<StackCompareModel> make(const DedupAssetList& members, const DedupAssetList& recommended = {},
                                            BrowserListFilter filter = BrowserListFilter::unranked,
                                            std::optional<std::string> initialFocus = std::nullopt)
    {
        auto model = StackCompareModel::make(stackOf(members, recommended), filter, store.get(), initialFocus);
        // EXPECT and not ASSERT, because the ASSERT macros of GoogleTest return without a value
        // and cannot be used in a function that returns one.
        EXPECT_NE(model, nullptr);
        return model;
    }

    // The focused photo rated, as the screen's controller does it.
    void rate(StackCompareModel& model, Rating rating, bool animated = true)
    {
        // With animated true the focus is on the next undecided photo when this returns. With
        // false nothing is focused afterwards, which is the state while the rated photo is still
        // sliding away.
        testing::rateFocused(*store, model, rating, animated);
    }

    // Decided before the model is made, or elsewhere while it shows.
    void decide(const DedupAssetRef& photo, std::optional<Rating> rating)
    {
        // No rating means the decision is withdrawn. The model is not told here: until events are
        // processed or one of its methods is called, it goes on showing the old state.
        if (rating)
            store->rate(photo, *rating);
        else
            store->clear(photo);
    }

    // An absent focus becomes a text of its own, so that a comparison fails with a readable
    // message instead of dereferencing null.
    static std::string focused(const StackCompareModel& model)
    {
        const auto photo = model.rail()->focusedMember();
        return photo ? photo->uri() : "<none>";
    }

    // The second argument is the time the photo was taken, and it decides the order. Members are
    // initialised in the order they are declared, so these four must stay above the list that
    // gathers them.
    DedupAssetRef a = photo("a", 100);
    DedupAssetRef b = photo("b", 200);
    DedupAssetRef c = photo("c", 300);
    DedupAssetRef d = photo("d", 400);
    DedupAssetList all{a, b, c, d};
    // Stands above the store, which is constructed with it, and is therefore destroyed after it.
    platform::ManualClock clock;
    // Held by pointer so that a test can start again with an empty store halfway through, as the
    // undo table does for each of its cases.
    std::unique_ptr<decisions::ReviewDecisionStore> store = std::make_unique<decisions::ReviewDecisionStore>("DEV", clock);
};

TEST_F(StackCompareModelTest, NoModelForAStackWithNothingToShow)
{
    // Calls the class directly, since the fixture's make() would count the expected null as a
    // failure.
    EXPECT_EQ(StackCompareModel::make(stackOf({}, {}), BrowserListFilter::everything, store.get()), nullptr);
    // Recommended photos alone still give a photo to put first.
    auto model = StackCompareModel::make(stackOf({}, {a}), BrowserListFilter::everything, store.get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(urisOf(model->rail()->railMembers()), URIs{"a"});
    // The stack's own member list is empty here, but that does not count as everything being
    // rated: a stands on the rail undecided.
    EXPECT_FALSE(model->allMembersRated());
}

TEST_F(StackCompareModelTest, SeedsRatingsFromTheStore)
{
    // The times are chosen to show the order: e at 500 is the newest and leads, while f at 50 is
    // the oldest and so comes directly after it, before a at 100, although its uri sorts later.
    auto e = photo("e", 500);
    auto f = photo("f", 50);
    decide(a, Rating::Reject);
    decide(b, Rating::Keep);
    decide(c, Rating::Favorite);
    // Records that say more than the store: they are no decisions.
    recordFlags(e, false, true);
    // Deciding and then clearing leaves f without a decision in the store, whatever the flags
    // recorded on the photo say two lines further on.
    decide(f, Rating::Reject);
    decide(f, std::nullopt);
    recordFlags(f, true, false);
    auto model = make({a, b, c, d, e, f});
    EXPECT_EQ(model->ratings(), (StackCompareModel::Ratings{{"a", Rating::Reject}, {"b", Rating::Keep}, {"c", Rating::Favorite}}));
    // The best pick comes first and the others follow from oldest to newest: e (500), then f (50),
    // a (100), b (200), c (300), d (400). Decided photos keep their place in this order.
    EXPECT_EQ(urisOf(model->preferredOrder()), (URIs{"e", "f", "a", "b", "c", "d"}));
    EXPECT_EQ(urisOf(model->rejectedOrdered()), URIs{"a"});
    EXPECT_EQ(urisOf(model->keptOrdered()), (URIs{"b", "c"}));
    // The rail is the preferred order without the decided photos: taking a, b and c out of e f a b
    // c d leaves e f d.
    EXPECT_EQ(urisOf(model->rail()->railMembers()), (URIs{"e", "f", "d"}));
    EXPECT_EQ(focused(*model), "e");
    EXPECT_FALSE(model->isFinished());
    // Left counts e, f and d. A favorite counts as kept, so b and c make two, and a is the one
    // rejected.
    EXPECT_EQ(model->decisionSummaryText(), QStringLiteral("3 left \u00B7 2 kept \u00B7 1 rejected"));
    EXPECT_EQ(model->decisionStore(), store.get());
}

TEST_F(StackCompareModelTest, AStackDecidedBeforeOpensFinished)
{
    decide(a, Rating::Keep);
    decide(b, Rating::Reject);
    auto model = make({a, b});
    EXPECT_TRUE(model->rail()->railMembers().empty());
    // An empty rail reports index 0. The index -1 is for a rail that still has photos but none
    // focused, so the index alone does not tell whether there is a focused photo; focusedMember()
    // does.
    EXPECT_EQ(model->rail()->focusIndex(), 0);
    EXPECT_EQ(model->rail()->focusedMember(), nullptr);
    EXPECT_TRUE(model->isFinished());
    // Once nothing is left to decide, the "left" part is dropped from the text instead of being
    // shown as zero.
    EXPECT_EQ(model->decisionSummaryText(), QStringLiteral("1 kept \u00B7 1 rejected"));
    EXPECT_EQ(model->rail()->focusedMemberURI(), QString());
}

// The best pick is the first recommended photo or, with none recommended, the newest, with the
// smaller uri breaking a tie. It heads the preferred order and is focused at the start. The order
// in which the members are handed in does not matter, as the shuffled first case shows.
TEST_F(StackCompareModelTest, BestPickAndOrder)
{
    auto twin = photo("a2", 400); // as new as d, with a smaller uri than d
    struct Case {
        const char* name;
        DedupAssetList members;
        DedupAssetList recommended;
        URIs preferred;
    };
    // In the last case both c and a are recommended, but only the first of them is moved to the
    // front. After c the rest run by time, a b d, so a is second for its age and not for being
    // recommended.
    const Case cases[] = {
        {"newest first", {c, a, d, b}, {}, {"d", "a", "b", "c"}},
        {"of two newest the smaller uri", {a, d, twin}, {}, {"a2", "a", "d"}},
        {"first recommended", {a, b, c, d}, {c, a}, {"c", "a", "b", "d"}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        auto model = make(cs.members, cs.recommended);
        EXPECT_EQ(urisOf(model->preferredOrder()), cs.preferred);
        EXPECT_EQ(model->bestPick()->uri(), cs.preferred.front());
        EXPECT_EQ(focused(*model), cs.preferred.front());
    }
}

TEST_F(StackCompareModelTest, InitialFocusAndCentreMode)
{
    decide(b, Rating::Keep);
    EXPECT_EQ(focused(*make(all, {}, BrowserListFilter::unranked, "c")), "c");
    EXPECT_EQ(focused(*make(all, {}, BrowserListFilter::unranked, "b")), "d"); // rated: first of the rail
    // A uri that is not in the stack is treated like a rated one: the focus falls back to the
    // first photo on the rail.
    EXPECT_EQ(focused(*make(all, {}, BrowserListFilter::unranked, "zzz")), "d");
    // The starting mode follows from the size of the stack: a single photo is shown alone, two or
    // more open in the grid.
    EXPECT_EQ(make({a})->centerMode(), StackCenterMode::flip);
    EXPECT_EQ(make({a, b})->centerMode(), StackCenterMode::grid);
    EXPECT_EQ(make({a, b})->centerModeRaw(), QStringLiteral("grid"));
}

TEST_F(StackCompareModelTest, RatingMovesTheFocusToTheNextUnratedPhoto)
{
    auto model = make(all); // d a b c
    // Zoom and message are set to values other than their defaults first, so that the checks after
    // the rating prove they were reset and not merely untouched.
    model->zoom()->setZoom(3, QSizeF(10, 10));
    model->setStatusMessage(QStringLiteral("old"));
    QSignalSpy resetHints(model->zoom(), &StackCompareZoom::zoomResetAnimated);

    rate(*model, Rating::Keep, true);
    // The next photo is looked for after the rated one in the preferred order d a b c, so d leads
    // to a.
    EXPECT_EQ(focused(*model), "a");
    EXPECT_EQ(model->zoom()->scale(), 1.0);
    EXPECT_EQ(model->zoom()->offset(), QSizeF(0, 0));
    EXPECT_EQ(model->statusMessage(), std::nullopt);
    EXPECT_GE(resetHints.count(), 1);
    EXPECT_EQ(store->rating(d->uri()), Rating::Keep); // the store records it

    // Jumps to the end of the order, so that the search for the next undecided photo has to wrap:
    // after c comes d, which is already kept, and then a.
    model->rail()->focus("c", false);
    rate(*model, Rating::Favorite, true); // c is last in the preferred order: back to the start
    EXPECT_EQ(focused(*model), "a");
    EXPECT_EQ(store->rating(c->uri()), Rating::Favorite);

    rate(*model, Rating::Reject, true);
    EXPECT_EQ(focused(*model), "b");
    // A photo rated while the model is showing goes to the front of its row. Here d was kept first
    // and c later, which gives c d, not the preferred order.
    EXPECT_EQ(urisOf(model->keptOrdered()), (URIs{"c", "d"}));
    EXPECT_EQ(urisOf(model->rejectedOrdered()), URIs{"a"});
    // A rejection in the store also shows as the hidden flag of the photo.
    EXPECT_TRUE(store->flags(*a).hidden);

    // b is the last photo on the rail, so there is no next one to focus and the stack is finished.
    rate(*model, Rating::Reject, true);
    EXPECT_TRUE(model->rail()->railMembers().empty());
    EXPECT_EQ(model->rail()->focusIndex(), 0);
    EXPECT_EQ(model->rail()->focusedMember(), nullptr);
    EXPECT_TRUE(model->isFinished());
    EXPECT_EQ(urisOf(model->rejectedOrdered()), (URIs{"b", "a"}));
    EXPECT_EQ(model->decisionSummaryText(), QStringLiteral("2 kept \u00B7 2 rejected"));
}

TEST_F(StackCompareModelTest, RatingWithoutAnimationLeavesNoPhotoFocused)
{
    auto model = make(all);
    rate(*model, Rating::Reject, false);
    // The rail still holds a, b and c, but no index is chosen until the slide ends. Whoever rates
    // without animation has to move the focus afterwards.
    EXPECT_EQ(model->rail()->focusIndex(), -1);
    EXPECT_EQ(model->rail()->focusedMember(), nullptr);
    EXPECT_EQ(model->decisionSummaryText(), QStringLiteral("3 left \u00B7 0 kept \u00B7 1 rejected"));
    // Ends that state. The photo just rated is passed as the starting point, because it has left
    // the rail and its place can no longer be read from the focus.
    model->rail()->focusNextUnrated("d");
    EXPECT_EQ(focused(*model), "a");
}

TEST_F(StackCompareModelTest, Stepping)
{
    auto model = make(all); // rail d a b c
    // The second argument tells whether a step past an end wraps. From d at index 0 a step of -1
    // wraps to c at index 3; the next call, forward without wrapping, stays on c.
    model->rail()->stepFocus(-1, true);
    EXPECT_EQ(focused(*model), "c");
    model->rail()->stepFocus(1, false);
    EXPECT_EQ(focused(*model), "c");
    model->rail()->stepFocus(1, true);
    EXPECT_EQ(focused(*model), "d");
    // Steps may be larger than one: from d at index 0 two places forward is index 2, b.
    model->rail()->stepFocus(2, false);
    EXPECT_EQ(focused(*model), "b");

    // With nothing focused a forward step lands on the first photo and a
    // wrapping backward step on the last.
    rate(*model, Rating::Keep, false);
    // Without wrapping there is nowhere to go backward from no focus, so nothing happens, although
    // canStepFocus(-1) answers true in the same state.
    model->rail()->stepFocus(-1, false);
    EXPECT_EQ(model->rail()->focusedMember(), nullptr);
    EXPECT_TRUE(model->rail()->canStepFocus(-1));
    model->rail()->stepFocus(-1, true);
    EXPECT_EQ(focused(*model), "c");
    rate(*model, Rating::Keep, false);
    // Both b and c have been kept by now, so the rail is d a and the forward step lands on its
    // first photo.
    model->rail()->stepFocus(1, false);
    EXPECT_EQ(focused(*model), "d");
}

// photoStepBehavior() has three answers: true is a step that may wrap, false a plain step inside
// the rail, and no value means there is no photo to step to. A single photo on the rail gives no
// value under either filter tried.
TEST_F(StackCompareModelTest, PhotoStepBehaviourTable)
{
    struct Case {
        const char* name;
        DedupAssetList members;
        BrowserListFilter filter;
        StackCenterMode mode;
        int step;
        std::optional<bool> expected;
    };
    // With four photos the focus starts on d at index 0, so a step of -1 leaves the rail. Of the
    // four-photo cases, it is the one that combines duplicatesOnly with flip that wraps there; the
    // same filter in the grid gives no value.
    const Case cases[] = {
        {"one rail photo, wrapping filter", {a}, BrowserListFilter::duplicatesOnly, StackCenterMode::flip, 1, std::nullopt},
        {"one rail photo", {a}, BrowserListFilter::everything, StackCenterMode::flip, 1, std::nullopt},
        {"wraps at the start", all, BrowserListFilter::duplicatesOnly, StackCenterMode::flip, -1, true},
        {"duplicates in the grid: plain step", all, BrowserListFilter::duplicatesOnly, StackCenterMode::grid, 1, false},
        {"grid, off the start", all, BrowserListFilter::duplicatesOnly, StackCenterMode::grid, -1, std::nullopt},
        {"flip, off the start", all, BrowserListFilter::unranked, StackCenterMode::flip, -1, std::nullopt},
        {"flip, forward", all, BrowserListFilter::unranked, StackCenterMode::flip, 1, false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        auto model = make(cs.members, {}, cs.filter);
        // Set explicitly, because the model picks its mode from the number of photos and several
        // cases need the other one.
        model->setCenterMode(cs.mode);
        EXPECT_EQ(model->rail()->photoStepBehavior(cs.step), cs.expected);
    }
}

TEST_F(StackCompareModelTest, FocusOnAPhotoOffTheRailChangesNothing)
{
    decide(b, Rating::Keep);
    auto model = make(all);
    model->setStatusMessage(QStringLiteral("kept"));
    QSignalSpy focusChanges(model->rail(), &StackCompareRail::focusIndexChanged);
    // b is in the stack but already decided, and the second uri is not in the stack. Both are
    // refused in the same way: the message stays and no focus signal is sent.
    EXPECT_FALSE(model->rail()->focus("b", true));
    EXPECT_FALSE(model->rail()->focus("nowhere", true));
    EXPECT_EQ(model->statusMessage(), QStringLiteral("kept"));
    EXPECT_EQ(focusChanges.count(), 0);
    EXPECT_TRUE(model->rail()->focus("c", false));
    // A successful move of the focus clears the message, which belonged to the photo that was
    // focused before.
    EXPECT_EQ(model->statusMessage(), std::nullopt);
}

TEST_F(StackCompareModelTest, RestoringFromTheRails)
{
    decide(a, Rating::Reject);
    decide(b, Rating::Favorite);
    auto model = make(all); // rail d c
    model->setStatusMessage(QStringLiteral("before"));
    QSignalSpy changes(model.get(), &StackCompareModel::ratingsChanged);

    // Each row gives back only the photos it holds. A wrong row or an unknown uri is ignored and
    // sends no signal, so a stale request from the screen does no harm to the state shown.
    model->restoreRejected("b"); // kept, not rejected
    model->restoreKept("a");     // rejected, not kept
    model->restoreKept("nowhere");
    EXPECT_EQ(model->statusMessage(), QStringLiteral("before"));
    EXPECT_EQ(changes.count(), 0);

    // The screen withdraws in the store first, then shows it.
    decide(a, std::nullopt);
    model->restoreRejected("a");
    EXPECT_EQ(model->statusMessage(), QStringLiteral("Restored"));
    // The restored photo returns to its place in the preferred order, between d and c, and takes
    // the focus. No events have run since the store was changed, so it is the call that brings it
    // back.
    EXPECT_EQ(urisOf(model->rail()->railMembers()), (URIs{"d", "a", "c"}));
    EXPECT_EQ(focused(*model), "a");
    EXPECT_TRUE(model->rejectedOrdered().empty());
    EXPECT_EQ(store->flags(*a), decisions::PhotoFlags{});

    decide(b, std::nullopt);
    model->restoreKept("b");
    EXPECT_EQ(focused(*model), "b");
    EXPECT_TRUE(model->keptOrdered().empty());
    EXPECT_EQ(store->rating(b->uri()), std::nullopt);

    // A finished stack is unfinished again once a photo comes back.
    while (model->rail()->focusedMember())
        rate(*model, Rating::Keep, true);
    // The loop above ends because an animated rating moves the focus on until the rail is empty.
    // Without animation the focus would be gone after the first rating.
    ASSERT_TRUE(model->isFinished());
    decide(c, std::nullopt);
    model->restoreKept("c");
    EXPECT_FALSE(model->isFinished());
    EXPECT_EQ(focused(*model), "c");
}

TEST_F(StackCompareModelTest, PropertiesSeenFromQml)
{
    decide(a, Rating::Reject);
    auto model = make(all);
    // Photos cross into QML as their uris and ratings as plain integers keyed by uri, so the names
    // and types of these properties are part of what the views depend on.
    EXPECT_EQ(model->rail()->property("railMembers").toStringList(), (QStringList{"d", "b", "c"}));
    EXPECT_EQ(model->property("rejectedOrdered").toStringList(), QStringList{"a"});
    EXPECT_EQ(model->property("ratings").toMap(), (QVariantMap{{"a", static_cast<int>(Rating::Reject)}}));
    EXPECT_EQ(model->rail()->property("focusedMember").toString(), QStringLiteral("d"));
    EXPECT_EQ(model->property("decisionSummaryText").toString(), QStringLiteral("3 left \u00B7 0 kept \u00B7 1 rejected"));

    // The stack has four photos and starts in the grid, so the first write is a change. The
    // unknown mode and the repeated one send nothing, which leaves one signal for three writes.
    QSignalSpy modes(model.get(), &StackCompareModel::centerModeChanged);
    EXPECT_TRUE(model->setProperty("centerMode", QStringLiteral("flip")));
    EXPECT_EQ(model->centerMode(), StackCenterMode::flip);
    model->setProperty("centerMode", QStringLiteral("carousel")); // no such mode: ignored
    model->setProperty("centerMode", QStringLiteral("flip"));
    EXPECT_EQ(model->centerMode(), StackCenterMode::flip);
    EXPECT_EQ(modes.count(), 1);

    model->setProperty("statusMessage", QStringLiteral("Favorite saved in Pelloquintar only"));
    EXPECT_EQ(model->statusMessage(), QStringLiteral("Favorite saved in Pelloquintar only"));
    // QML has no optional, so a null string stands for having no message.
    model->setProperty("statusMessage", QString());
    EXPECT_EQ(model->statusMessage(), std::nullopt);

    model->zoom()->setProperty("scale", 2.5);
    model->zoom()->setProperty("offset", QSizeF(3, 4));
    EXPECT_EQ(model->zoom()->scale(), 2.5);
    EXPECT_EQ(model->zoom()->offset(), QSizeF(3, 4));
}

TEST_F(StackCompareModelTest, UndoTable)
{
    struct Case {
        const char* name;
        RatingUndoEntry entry;
        URIs rail;
        URIs kept;
        URIs rejected;
        std::string focus;
        QString status;
    };
    // Start: d kept (1), a rejected; b and c on the rail with c focused.
    const Case cases[] = {
        {"a photo of another stack", {"s", "zzz", std::nullopt, Rating::Keep}, {"b", "c"}, {"d"}, {"a"}, "c", "before"},
        {"back to unrated", {"s", "d", std::nullopt, Rating::Favorite}, {"d", "b", "c"}, {}, {"a"}, "d", "Undone"},
        {"back to rejected", {"s", "d", Rating::Reject, Rating::Favorite}, {"b", "c"}, {}, {"d", "a"}, "c", "Undone"},
        {"back to kept", {"s", "a", Rating::Keep, Rating::Reject}, {"b", "c"}, {"a", "d"}, {}, "c", "Undone"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        // A case changes the decisions, so the next one needs a new store. The previous model held
        // a pointer to the old store and is gone by now, having been local to the loop body.
        store = std::make_unique<decisions::ReviewDecisionStore>("DEV", clock);
        decide(d, Rating::Favorite);
        decide(a, Rating::Reject);
        auto model = make(all);
        model->rail()->focus("c", false);
        model->setStatusMessage(QStringLiteral("before"));
        // The screen puts the store back first, then shows it.
        if (const DedupAssetRef photo = model->member(cs.entry.assetURI))
            decide(photo, cs.entry.previousRating);
        // For the photo of another stack member() found nothing, so neither the store nor the
        // model changes and even the old message stays.
        model->undo(cs.entry);
        EXPECT_EQ(urisOf(model->rail()->railMembers()), cs.rail);
        EXPECT_EQ(urisOf(model->keptOrdered()), cs.kept);
        EXPECT_EQ(urisOf(model->rejectedOrdered()), cs.rejected);
        EXPECT_EQ(focused(*model), cs.focus);
        EXPECT_EQ(model->statusMessageText(), cs.status);
    }
}

TEST_F(StackCompareModelTest, ZoomToSubject)
{
    kit::ImageInfo withFace;
    withFace.faceRects = {kit::Rect{0.5, 0.25, 0.25, 0.25}};
    // Set before the model is made. d is the newest photo and so the focused one, which is the
    // photo zoomToSubject() works on.
    d->setImageInfo(withFace);
    auto model = make(all);
    QSignalSpy zoomHints(model->zoom(), &StackCompareZoom::zoomAnimated);
    model->setStatusMessage(QStringLiteral("before"));
    model->zoom()->zoomToSubject();
    EXPECT_GT(model->zoom()->scale(), 1.0);
    EXPECT_EQ(model->statusMessage(), std::nullopt);
    EXPECT_EQ(zoomHints.count(), 1);

    model->rail()->stepFocus(1, false); // a: no record
    // A zoom different from both the reset state and a framed subject, so that the checks show
    // that failing to find a subject leaves scale and offset alone and sends no animation hint.
    model->zoom()->setZoom(2, QSizeF(5, 6));
    model->zoom()->zoomToSubject();
    EXPECT_EQ(model->statusMessage(), QStringLiteral("No face or subject regions yet"));
    EXPECT_EQ(model->zoom()->scale(), 2.0);
    EXPECT_EQ(model->zoom()->offset(), QSizeF(5, 6));
    EXPECT_EQ(zoomHints.count(), 1);
}

TEST_F(StackCompareModelTest, ZoomToSubjectFramesForTheViewportAndShowsAWholeFrameSubjectAtActualSize)
{
    // The photos are 4000 x 3000; the view fits them at 800 x 600.
    struct Case {
        const char* name;
        std::vector<kit::Rect> faces;
        std::optional<kit::Rect> salient;
        double scale;
    };
    // Filling the fitted width with the bare face would take a scale of 10; the margin brings that
    // down to 6. For the large subject the photo is shown at actual size: 4000 photo pixels over a
    // fitted width of 800 give 5.
    const Case cases[] = {
        // A face of a tenth of the width, framed with its margin.
        {"a small face", {kit::Rect{0.45, 0.45, 0.1, 0.1}}, std::nullopt, 6.0},
        // Salient across nearly all of it: framed, nothing would change.
        {"a subject filling the photo", {}, kit::Rect{0.02, 0.02, 0.96, 0.96}, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::ImageInfo info;
        info.faceRects = c.faces;
        info.salientRect = c.salient;
        d->setImageInfo(info);
        auto model = make(all);
        model->zoom()->setViewport(QSizeF(800, 600), QSizeF(1024, 768), 1.0);
        model->zoom()->zoomToSubject();
        EXPECT_NEAR(model->zoom()->scale(), c.scale, 1e-9);
        EXPECT_EQ(model->statusMessage(), std::nullopt);
    }
}

TEST_F(StackCompareModelTest, SignalsComeOnceWithTheWholeChangeInPlace)
{
    auto model = make(all);
    QSignalSpy rail(model->rail(), &StackCompareRail::railMembersChanged);
    QSignalSpy ratings(model.get(), &StackCompareModel::ratingsChanged);
    QSignalSpy kept(model.get(), &StackCompareModel::keptOrderedChanged);
    QSignalSpy rejected(model.get(), &StackCompareModel::rejectedOrderedChanged);
    QSignalSpy focus(model->rail(), &StackCompareRail::focusedMemberChanged);
    QSignalSpy summary(model.get(), &StackCompareModel::decisionSummaryTextChanged);
    QSignalSpy status(model.get(), &StackCompareModel::statusMessageChanged);
    // Set inside the slot, so it records what a listener sees during the signal. Ratings, kept row
    // and focus must already agree when the rail announces its change; signals sent halfway
    // through an update would leave this false.
    bool consistent = false;
    QObject::connect(model->rail(), &StackCompareRail::railMembersChanged, [&] {
        consistent = model->ratings().contains("d") && urisOf(model->keptOrdered()) == URIs{"d"}
            && focused(*model) == "a";
    });

    rate(*model, Rating::Keep, true);
    EXPECT_TRUE(consistent);
    EXPECT_EQ(rail.count(), 1);
    EXPECT_EQ(ratings.count(), 1);
    EXPECT_EQ(kept.count(), 1);
    // Parts that did not change stay silent: nothing was rejected and there was no message to
    // clear.
    EXPECT_EQ(rejected.count(), 0);
    EXPECT_EQ(focus.count(), 1);
    EXPECT_EQ(summary.count(), 1);
    EXPECT_EQ(status.count(), 0);

    // The store's own announcement comes a turn later: the model shows it
    // all already, and sends nothing more.
    QCoreApplication::processEvents();
    // One from each of the five spies, the same as before the events ran, so no second round was
    // sent.
    EXPECT_EQ(rail.count() + ratings.count() + kept.count() + focus.count() + summary.count(), 5);
}

TEST_F(StackCompareModelTest, APhotoDecidedElsewhereWhileFocusedStaysInView)
{
    auto model = make(all); // rail d a b c, d focused
    decide(d, Rating::Reject);
    decide(b, Rating::Keep);
    // The store has both decisions already, but its announcement waits for the event loop and the
    // model still shows d as undecided.
    EXPECT_EQ(model->rating("d"), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->rating("d"), Rating::Reject);
    EXPECT_EQ(focused(*model), "d");
    // d stays because it is focused, while b leaves at once. The rail is therefore not the list of
    // undecided photos: it holds three, but the summary counts two left, since d is decided.
    EXPECT_EQ(urisOf(model->rail()->railMembers()), (URIs{"d", "a", "c"}));
    EXPECT_EQ(urisOf(model->rejectedOrdered()), URIs{"d"});
    EXPECT_EQ(urisOf(model->keptOrdered()), URIs{"b"});
    EXPECT_EQ(model->decisionSummaryText(), QStringLiteral("2 left \u00B7 1 kept \u00B7 1 rejected"));

    // Its rating taken back (Clear Rating): it stays focused, and says so.
    decide(d, std::nullopt);
    // Brings the model up to date without waiting for the store's announcement. d is undecided
    // again and already on the rail, so its place and the focus do not change.
    model->focusedRatingCleared();
    EXPECT_EQ(model->statusMessage(), QStringLiteral("Cleared"));
    EXPECT_EQ(model->rating("d"), std::nullopt);
    EXPECT_EQ(focused(*model), "d");
    EXPECT_TRUE(model->rejectedOrdered().empty());
    EXPECT_EQ(store->rating(d->uri()), std::nullopt);

    // Decided elsewhere again and then rated here: it leaves the rail as any
    // photo rated here does.
    decide(d, Rating::Reject);
    QCoreApplication::processEvents();
    ASSERT_EQ(focused(*model), "d");
    rate(*model, Rating::Keep);
    EXPECT_EQ(model->rating("d"), Rating::Keep);
    EXPECT_EQ(urisOf(model->rail()->railMembers()), (URIs{"a", "c"}));
    EXPECT_EQ(focused(*model), "a");
    EXPECT_EQ(urisOf(model->keptOrdered()), (URIs{"d", "b"}));

    // Photos not focused leave the rail at once, and come back once
    // withdrawn.
    decide(c, Rating::Favorite);
    QCoreApplication::processEvents();
    EXPECT_EQ(urisOf(model->rail()->railMembers()), URIs{"a"});
    decide(b, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(urisOf(model->rail()->railMembers()), (URIs{"a", "b"}));
    EXPECT_EQ(focused(*model), "a");
    // c was decided last and stands in front of d; b has left the row because its decision was
    // withdrawn.
    EXPECT_EQ(urisOf(model->keptOrdered()), (URIs{"c", "d"}));
}

TEST_F(StackCompareModelTest, WhileARatedPhotoSlidesAwayNothingIsFocusedEvenWhenTheStoreChanges)
{
    auto model = make(all);
    rate(*model, Rating::Reject, false);
    ASSERT_EQ(model->rail()->focusedMember(), nullptr);
    decide(b, Rating::Keep);
    QCoreApplication::processEvents();
    // An update from the store takes b off the rail but must not choose a focus, or a photo would
    // come into view in the middle of the slide.
    EXPECT_EQ(model->rail()->focusedMember(), nullptr);
    EXPECT_EQ(urisOf(model->rail()->railMembers()), (URIs{"a", "c"}));
}

TEST_F(StackCompareModelTest, WithoutAStoreEveryPhotoStaysUndecided)
{
    decide(a, Rating::Reject);
    auto model = StackCompareModel::make(stackOf(all), BrowserListFilter::everything, nullptr);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->ratings().empty());
    // The call that follows a rating. The model reads decisions from a store, so with none there
    // is nothing to show and the photo stays on the rail. The rejection made above is in a store
    // this model was not given.
    model->focusedPhotoRated(true);
    EXPECT_TRUE(model->ratings().empty());
    EXPECT_EQ(urisOf(model->rail()->railMembers()), (URIs{"d", "a", "b", "c"}));
}

} // namespace
} // namespace pq::ui::review
