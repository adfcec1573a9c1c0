// Opening rows of a level: what each kind of row does, the push of an equal
// target (closed now, opened again on the next turn unless a push or pop
// comes between), the destination the level owns, and the review hand-off
// with its functions, also once the level is gone.
#include "ui/list/support/levelfixture.h"

#include <set>

#include "decisions/reviewdecisionstore.h"
#include "ui/review/stackreviewcontroller.h"
#include "ui/review/stackreviewqueue.h"

namespace pq::ui::list {
namespace {

using kit::BrowserAssetGroup;
using kit::BrowserListFilter;
using kit::BrowserRegroupAxis;
using kit::BrowserRow;
using review::StackQueueContinuationGroup;
using review::StackQueueItem;
using test::LevelFixture;
using test::photos;
using test::urisOf;

BrowserAssetGroup groupOf(const sources::DedupAssetList& assets, const std::string& id)
{
    return BrowserAssetGroup(kit::AssetList(assets.begin(), assets.end()), "Title " + id, id);
}

BrowserRow groupRow(const std::string& id, const sources::DedupAssetList& assets, double endSeconds)
{
    BrowserRow row;
    row.id = id;
    row.title = "Title " + id;
    row.memberCount = std::int64_t(assets.size());
    row.memberAssetURIs = urisOf(assets);
    row.startDate = row.endDate = kit::Date{endSeconds};
    return row;
}

BrowserRow stackRow(const std::string& id, const sources::DedupAssetList& assets, double endSeconds)
{
    BrowserRow row = groupRow(id, assets, endSeconds);
    row.kind = BrowserRow::Kind::stack;
    row.isDuplicateContent = true;
    row.recoverableCount = 1;
    return row;
}

class LevelActivation : public LevelFixture {
protected:
    // A root over groups of 3 and 2 photos and one of 1, painted `painted`.
    BrowserLevelModel& root(BrowserRegroupAxis painted = BrowserRegroupAxis::kitDefault)
    {
        m_three = photos("three", 3, 1.7e9);
        m_two = photos("two", 2, 1.7e9 + 86400 * 400);
        m_one = photos("one", 1, 1.7e9 + 86400 * 800);
        sources::DedupAssetList all = m_three;
        all.insert(all.end(), m_two.begin(), m_two.end());
        all.insert(all.end(), m_one.begin(), m_one.end());
        m_library.setAssets(all);
        m_library.assignRootAxis(painted);
        m_library.publishRootGroups({groupOf(m_one, "g1"), groupOf(m_two, "g2"), groupOf(m_three, "g3")}, painted);
        BrowserLevelModel& level = makeRoot();
        EXPECT_TRUE(patched(level));
        settle();
        return level;
    }

    sources::DedupAssetList m_three;
    sources::DedupAssetList m_two;
    sources::DedupAssetList m_one;
};

TEST_F(LevelActivation, AGroupOfOnePhotoOpensItsReviewWithoutPrioritising)
{
    BrowserLevelModel& level = root();
    level.activation()->activateRowID(QStringLiteral("g1"));
    ASSERT_EQ(level.activation()->navTargetKind(), QStringLiteral("stack"));
    EXPECT_EQ(*level.activation()->navTarget(), BrowserNavTarget(BrowserNavTarget::Stack{"g1", urisOf(m_one), true}));
    EXPECT_TRUE(m_session->runner().userPriorityIDs().empty());
    ASSERT_TRUE(level.activation()->reviewHandOff());
    EXPECT_EQ(level.activation()->reviewHandOff()->startID(), "g1");
    EXPECT_EQ(level.activation()->lastPushedRowID(), std::optional<std::string>("g1"));
}

TEST_F(LevelActivation, CascadingOpensTheDrillDownAxisWithoutFurtherCascade)
{
    BrowserLevelModel& level = root(BrowserRegroupAxis::year);
    level.activation()->activateRowID(QStringLiteral("g3"));
    ASSERT_TRUE(level.activation()->navTarget() && level.activation()->navTarget()->group());
    const auto& target = *level.activation()->navTarget()->group();
    EXPECT_EQ(target.childAxis, std::optional(BrowserRegroupAxis::month));
    EXPECT_FALSE(target.childAllowsCascade);
    BrowserLevelModel* child = level.activation()->childLevel();
    ASSERT_TRUE(child);
    EXPECT_EQ(child->structure()->regroupAxis(), BrowserRegroupAxis::month);
    EXPECT_FALSE(child->structure()->allowsCascade());
    EXPECT_EQ(child->pathKey(), std::optional<std::string>("g3"));
    EXPECT_EQ(child->poolAssets().size(), 3u);
    EXPECT_EQ(child->parentLevel(), &level);
    // Opened after g2 in the list (newest first: g1, g2, g3): nothing
    // follows g3, so the child inherits no continuation.
    EXPECT_TRUE(child->inheritedContinuation().empty());

    // The child's back action pops it; its state goes.
    QPointer<BrowserLevelModel> gone(child);
    child->parentLevel()->activation()->finishReviewQueue();
    EXPECT_FALSE(level.activation()->isPushed());
    EXPECT_FALSE(level.activation()->childLevel());
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);
}

TEST_F(LevelActivation, WithoutCascadeAGroupOpensOnThePaintedAxisNotTheOnePicked)
{
    const auto a = photos("a", 2, 1.7e9);
    const auto b = photos("b", 2, 1.7e9 + 86400 * 3);
    sources::DedupAssetList pool = a;
    pool.insert(pool.end(), b.begin(), b.end());
    BrowserLevelModel& level = makeChild(pool, BrowserRegroupAxis::day, "month:x");
    ASSERT_TRUE(patched(level));
    const BrowserRow row = *level.listing()->allRows().front();
    level.structure()->setRegroupAxis(BrowserRegroupAxis::city); // regrouping, not painted yet
    level.activation()->activateGroup(row, false, false);
    ASSERT_TRUE(level.activation()->navTarget() && level.activation()->navTarget()->group());
    EXPECT_EQ(level.activation()->navTarget()->group()->childAxis, std::optional(BrowserRegroupAxis::day));
}

TEST_F(LevelActivation, InALeafLevelAPendingGroupIsAnalysedNotOpened)
{
    const auto pool = photos("leaf", 3);
    const std::string id = session::GroupScanSnapshot::groupID(pool);
    registerPaused({session::test::registration(id, pool)});
    BrowserLevelModel& level = makeChild(pool, std::nullopt, "leaf");
    ASSERT_TRUE(patched(level));
    ASSERT_TRUE(level.structure()->isLeafPool());
    ASSERT_EQ(level.listing()->allRows().size(), 1u);
    ASSERT_TRUE(level.listing()->allRows().front()->isPendingScan);
    EXPECT_TRUE(level.activation()->treatsGroupActivationAsAnalyze(QString::fromStdString(id)));

    const auto before = level.pipeline()->appliedPatchCount();
    level.activation()->activateRowID(QString::fromStdString(id));
    EXPECT_FALSE(level.activation()->isPushed());
    EXPECT_TRUE(m_session->scan().isIntentScanning());
    ASSERT_TRUE(patched(level, before + 1));
    ASSERT_EQ(level.listing()->allRows().size(), 1u);
    EXPECT_TRUE(level.listing()->allRows().front()->isActivelyAnalyzing);

    // Again while it is analysed: nothing asked, nothing pushed.
    level.activation()->activateRowID(QString::fromStdString(id));
    EXPECT_FALSE(level.activation()->isPushed());
    passStartDelay();
    ASSERT_TRUE(runUntil([&] { return !m_session->scan().isIntentScanning(); }));
}

TEST_F(LevelActivation, ARowHoldingExactlyThePoolIsNeverDrilledInto)
{
    BrowserLevelModel& level = root();
    auto all = m_three;
    all.insert(all.end(), m_two.begin(), m_two.end());
    all.insert(all.end(), m_one.begin(), m_one.end());
    BrowserRow whole = groupRow("whole", all, 1.9e9);
    whole.isPendingScan = true;
    BrowserRow reversed = whole;
    reversed.memberAssetURIs = std::vector<std::string>(whole.memberAssetURIs.rbegin(), whole.memberAssetURIs.rend());
    BrowserRow part = groupRow("part", m_three, 1.9e9);
    EXPECT_TRUE(level.activation()->rowSpansWholePool(whole));
    EXPECT_TRUE(level.activation()->rowSpansWholePool(reversed));
    EXPECT_FALSE(level.activation()->rowSpansWholePool(part));
    level.activation()->activate(whole);
    EXPECT_FALSE(level.activation()->isPushed());
}

TEST_F(LevelActivation, OpeningThePresentedTargetAgainClosesItAndOpensItOnTheNextTurn)
{
    BrowserLevelModel& level = root();
    level.activation()->activateRowID(QStringLiteral("g2"));
    QPointer<BrowserLevelModel> first(level.activation()->childLevel());
    ASSERT_TRUE(first);
    QSignalSpy navigations(level.activation(), &BrowserLevelActivation::navTargetChanged);
    level.activation()->activateRowID(QStringLiteral("g2"));
    EXPECT_FALSE(level.activation()->isPushed());
    ASSERT_TRUE(runUntil([&] { return level.activation()->isPushed(); }));
    EXPECT_EQ(navigations.count(), 2);
    ASSERT_TRUE(level.activation()->childLevel());
    EXPECT_NE(level.activation()->childLevel(), first.data());

    // A pop between the two halves cancels the second.
    level.activation()->activateRowID(QStringLiteral("g2"));
    level.activation()->finishReviewQueue();
    settle();
    EXPECT_FALSE(level.activation()->isPushed());

    // So does another push.
    level.activation()->activateRowID(QStringLiteral("g3"));
    level.activation()->activateRowID(QStringLiteral("g3"));
    level.activation()->activateRowID(QStringLiteral("g1"));
    settle();
    ASSERT_TRUE(level.activation()->navTarget());
    EXPECT_EQ(level.activation()->navTarget()->identity(), "stack:g1");
}

TEST_F(LevelActivation, TheReviewGetsTheLevelsItemsTheOpenedStackAndTheGroupsBelowIt)
{
    BrowserLevelModel& level = root();
    const auto s = photos("s", 2, 1.8e9);
    const auto hidden = photos("h", 2, 1.85e9);
    m_library.addKnown(s);
    m_library.addKnown(hidden);
    // Newest first: g1 (one photo), stack s, g2, g3.
    level.pipeline()->applyPatchRows({groupRow("g1", m_one, 1.9e9), stackRow("s", s, 1.8e9), groupRow("g2", m_two, 1.75e9),
                          groupRow("g3", m_three, 1.7e9)});
    ASSERT_EQ(level.listing()->allRows().size(), 4u);

    level.activation()->push(BrowserNavTarget::Stack{"hidden", urisOf(hidden), true});
    review::ReviewHandOff* handOff = level.activation()->reviewHandOff();
    ASSERT_TRUE(handOff);
    std::vector<std::string> ids;
    for (const auto& item : handOff->items())
        ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"g1", "s", "hidden"}));
    EXPECT_EQ(handOff->startID(), "hidden");
    // The opened id is not among the rows: every qualifying group follows.
    ASSERT_EQ(handOff->pendingGroups().size(), 2u);
    EXPECT_EQ(handOff->pendingGroups()[0].id, "g2");
    auto queue = handOff->makeQueue();
    ASSERT_TRUE(queue->current());
    EXPECT_EQ(queue->current()->id, "hidden");

    level.activation()->finishReviewQueue();
    level.activation()->activateRowID(QStringLiteral("s"));
    ASSERT_TRUE(level.activation()->reviewHandOff());
    EXPECT_EQ(level.activation()->reviewHandOff()->pendingGroups(),
              (std::vector<StackQueueContinuationGroup>{{"g2", "Title g2", urisOf(m_two)},
                                                        {"g3", "Title g3", urisOf(m_three)}}));
    EXPECT_EQ(level.activation()->continuationGroups("g2"),
              (std::vector<StackQueueContinuationGroup>{{"g3", "Title g3", urisOf(m_three)}}));

    // Duplicates only: the filtered rows give the items and the groups.
    level.activation()->finishReviewQueue();
    m_options.setListFilter(BrowserListFilter::duplicatesOnly);
    level.activation()->activateRowID(QStringLiteral("s"));
    ASSERT_TRUE(level.activation()->reviewHandOff());
    EXPECT_EQ(level.activation()->reviewHandOff()->items().size(), 1u);
    EXPECT_TRUE(level.activation()->reviewHandOff()->pendingGroups().empty());
}

// The review's rails show the group the stack is in, whichever way the
// stack was reached: opened from a group's level, the level's photos (the
// decided ones the list hides too), as after an advance into that group,
// whose row names all its photos.
TEST_F(LevelActivation, TheReviewsGroupIsTheLevelsPhotosAsAContinuationGroupIsItsRows)
{
    const auto s = photos("s", 2, 1.7e9);
    const auto decided = photos("decided", 3, 1.7e9 + 60);
    const auto other = photos("other", 2, 1.7e9 + 120);
    sources::DedupAssetList pool = s;
    pool.insert(pool.end(), decided.begin(), decided.end());
    pool.insert(pool.end(), other.begin(), other.end());
    BrowserLevelModel& level = makeChild(pool, std::nullopt, "trip");
    ASSERT_TRUE(patched(level));
    // The decided photos' stack is filtered out of the list.
    level.pipeline()->applyPatchRows({stackRow("s", s, 1.7e9), stackRow("o", other, 1.7e9 + 120)});
    level.activation()->activateRowID(QStringLiteral("s"));
    ASSERT_TRUE(level.activation()->reviewHandOff());
    auto queue = level.activation()->reviewHandOff()->makeQueue();
    ASSERT_TRUE(queue->current());
    const std::vector<std::string> shown = queue->currentGroupMemberURIs();
    const std::set<std::string> group(shown.begin(), shown.end());
    const std::vector<std::string> poolURIs = urisOf(pool);
    EXPECT_EQ(group, std::set<std::string>(poolURIs.begin(), poolURIs.end()));

    // Photos that leave leave the group too.
    queue->dropPhotos({decided[0]->uri()});
    const std::vector<std::string> after = queue->currentGroupMemberURIs();
    EXPECT_EQ(std::count(after.begin(), after.end(), decided[0]->uri()), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), decided[1]->uri()), 1);
}

TEST_F(LevelActivation, ResolvingItemsAndTellingDecidedOnes)
{
    BrowserLevelModel& level = root();
    const auto gone = photos("gone", 1)[0];
    // One photo: a singleton stack when loaded, none when not.
    auto one = level.activation()->resolveStack({"single:x", {m_one[0]->uri()}, true, std::nullopt});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->kind(), kit::DuplicateStackKind::singleton);
    EXPECT_FALSE(level.activation()->resolveStack({"single:y", {gone->uri()}, true, std::nullopt}));
    // Manual with fewer than two loaded photos: none.
    EXPECT_FALSE(level.activation()->resolveStack({"manual:z", {m_one[0]->uri(), gone->uri()}, true, std::nullopt}));
    // Not in any plan: rebuilt from its photos as a near-duplicate stack.
    auto rebuilt = level.activation()->resolveStack({"k", {m_two[1]->uri(), m_two[0]->uri()}, false, std::nullopt});
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->kind(), kit::DuplicateStackKind::nearDuplicate);
    ASSERT_EQ(rebuilt->members().size(), 2u);
    EXPECT_EQ(rebuilt->members()[0]->uri(), m_two[0]->uri());

    EXPECT_FALSE(level.activation()->isStackItemDecided({"empty", {}, false, std::nullopt}));
    StackQueueItem item{"k", urisOf(m_two), false, std::nullopt};
    EXPECT_FALSE(level.activation()->isStackItemDecided(item));
    m_session->decisions().store()->keep(m_two[0], false);
    EXPECT_FALSE(level.activation()->isStackItemDecided(item));
    m_session->decisions().store()->reject(m_two[1]);
    EXPECT_TRUE(level.activation()->isStackItemDecided(item));

    // The group id of a row: a group's own (none below two photos), a stack's
    // the level's leaf id.
    EXPECT_EQ(level.activation()->groupID(groupRow("g2", m_two, 0)), std::optional<std::string>("g2"));
    EXPECT_FALSE(level.activation()->groupID(groupRow("g1", m_one, 0)));
    EXPECT_EQ(level.activation()->groupID(stackRow("s", m_two, 0)), std::optional<std::string>(level.structure()->leafGroupID()));
}

TEST_F(LevelActivation, AnOpenReviewShowsItsStackUnavailableWhenItsPhotosLeaveTheLibraryAndAgainWhenTheyReturn)
{
    BrowserLevelModel& level = root();
    level.pipeline()->applyPatchRows({stackRow("s", m_two, 1.8e9), groupRow("g3", m_three, 1.7e9)});
    level.activation()->activateRowID(QStringLiteral("s"));
    ASSERT_TRUE(level.activation()->reviewHandOff());
    review::StackReviewController* review = level.activation()->reviewHandOff()->controller();
    ASSERT_FALSE(review->unavailable());
    const QString shownStack = review->compareID();

    // One of the stack's two files is deleted outside the application: one
    // photo is no stack to review.
    const sources::DedupAssetList before = m_library.assets();
    sources::DedupAssetList after;
    for (const auto& asset : before)
        if (asset->uri() != m_two[1]->uri())
            after.push_back(asset);
    m_library.setAssets(after);
    EXPECT_TRUE(review->unavailable());

    // Put back (the file restored from the Trash): the stack shows again.
    m_library.setAssets(before);
    ASSERT_FALSE(review->unavailable());
    EXPECT_EQ(review->compareID(), shownStack);
}

TEST_F(LevelActivation, TheHandOffsFunctionsAnswerNothingOnceTheLevelIsGone)
{
    BrowserLevelModel& level = root();
    level.pipeline()->applyPatchRows({stackRow("s", m_two, 1.8e9), groupRow("g3", m_three, 1.7e9)});
    level.activation()->activateRowID(QStringLiteral("s"));
    ASSERT_TRUE(level.activation()->reviewHandOff());
    const review::ReviewHandOff::Inputs inputs = level.activation()->reviewHandOff()->inputs();
    auto queue = level.activation()->reviewHandOff()->makeQueue();
    const StackQueueItem item{"s", urisOf(m_two), false, std::nullopt};
    EXPECT_TRUE(inputs.resolveStack(item));
    m_levels.clear();
    EXPECT_FALSE(inputs.resolveStack(item));
    EXPECT_FALSE(inputs.isDecided(item));
    EXPECT_TRUE(inputs.continuationItems({"g3", "Title g3", urisOf(m_three)}).empty());
    inputs.onFinishedQueue();
    // The queue runs past its item into the group, which gives nothing now.
    EXPECT_FALSE(queue->advance());
}

} // namespace
} // namespace pq::ui::list
