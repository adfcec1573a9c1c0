/*
 * Checks when the coach for the commit step shows on a rail. The first test puts the bare decision
 * function through a table of inputs and stored flags. The others drive the rule object, which
 * keeps a visible state for one rail and decides again when its inputs change or the help
 * notification is posted. The defaults store, the notification centre and the help state are
 * shared by the rules of a test, which is how one rail's dismissal reaches another.
 */
#include "ui/rails/commitcoachrule.h"

#include <memory>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "platform/core/defaultsstore.h"
#include "platform/core/notificationcenter.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/helpstate.h"

namespace pq::ui::rails {
namespace {

const QString commitKey = ui::coachKey(ui::FirstRunHelpCoach::commit);

class CommitCoach : public ::testing::Test {
protected:
    // A completed explainer is needed for the coach to show at all, so each test starts from
    // there.
    void SetUp() override { defaults->setBool(ui::explainerCompletedKey, true); }

    std::unique_ptr<platform::DefaultsStore> defaults = platform::DefaultsStore::inMemory();
    platform::NotificationCenter centre;
    ui::HelpState help{centre};
};

TEST_F(CommitCoach, EachConditionAloneHidesTheCoach)
{
    // The baseline must show, or the cases below that expect it hidden would prove nothing.
    const CommitCoachInputs shown{.photoCount = 3};
    ASSERT_TRUE(shouldShowCommitCoach(shown, *defaults));

    struct Case {
        const char* name;
        CommitCoachInputs inputs;
        // Runs after the explainer flag is set to true, so a case can overwrite or remove that
        // flag as well as add others.
        std::function<void(platform::DefaultsStore&)> stored;
        bool expected;
    };
    const auto none = [](platform::DefaultsStore&) {};
    const Case cases[] = {
        {"What's-This is on", {.whatsThisModeActive = true, .photoCount = 3}, none, false},
        {"the explainer is not completed", shown, [](auto& d) { d.setBool(ui::explainerCompletedKey, false); }, false},
        {"the explainer was never shown", shown, [](auto& d) { d.remove(ui::explainerCompletedKey); }, false},
        {"the rail is empty", {.photoCount = 0}, none, false},
        {"the coach was dismissed", shown, [](auto& d) { d.setBool(commitKey, true); }, false},
        {"a dismissal undone by hand", shown, [](auto& d) { d.setBool(commitKey, false); }, true},
        {"a destination sheet or the confirmation is open", {.photoCount = 3, .blocksCommitCoach = true}, none, false},
        {"the screen suppresses it", {.photoCount = 3, .suppressCommitCoach = true}, none, false},
        {"a review screen is up over the list's rail", {.reviewScreenVisible = true, .photoCount = 3}, none, false},
        {"the review screen's own rail", {.reviewScreenVisible = true, .photoCount = 3, .isStackRankRail = true}, none, true},
        {"the review screen's rail with no review screen", {.photoCount = 3, .isStackRankRail = true}, none, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case keeps a flag written by one from deciding the next.
        auto store = platform::DefaultsStore::inMemory();
        store->setBool(ui::explainerCompletedKey, true);
        c.stored(*store);
        EXPECT_EQ(shouldShowCommitCoach(c.inputs, *store), c.expected);
    }
}

TEST_F(CommitCoach, ARailDecidesWhenItComesOnScreenAndOnEveryChange)
{
    CommitCoachRule rule(help, *defaults);
    QSignalSpy changes(&rule, &CommitCoachRule::visibleChanged);
    rule.setPhotoCount(2);
    EXPECT_FALSE(rule.visible()) << "nothing shows before the rail is on screen";
    rule.appear();
    EXPECT_TRUE(rule.visible());

    rule.setPhotoCount(0);
    EXPECT_FALSE(rule.visible());
    rule.setPhotoCount(5);
    EXPECT_TRUE(rule.visible());

    // The two blocking flags are tried one after the other; the first is lifted before the second
    // is set, so each has to hide the coach alone.
    rule.setBlocksCommitCoach(true);
    EXPECT_FALSE(rule.visible());
    rule.setBlocksCommitCoach(false);
    rule.setSuppressCommitCoach(true);
    EXPECT_FALSE(rule.visible());
    rule.setSuppressCommitCoach(false);
    EXPECT_TRUE(rule.visible());

    // The help state posts "FirstRunHelpDidChange" after each change.
    help.setReviewScreenVisible(true);
    EXPECT_FALSE(rule.visible());
    // With the review screen up, the list's rail is hidden but the review screen's own rail may
    // show, so turning this rail into that one brings the coach back.
    rule.setIsStackRankRail(true);
    EXPECT_TRUE(rule.visible());
    help.setWhatsThisModeActive(true);
    EXPECT_FALSE(rule.visible());
    help.setWhatsThisModeActive(false);
    EXPECT_TRUE(rule.visible());

    // Neither a repeated evaluation nor going from 5 to 6 photos alters the outcome, so no signal
    // may follow.
    const int before = changes.count();
    rule.evaluate();
    rule.setPhotoCount(6);
    EXPECT_EQ(changes.count(), before) << "the state is written only when it changes";
}

TEST_F(CommitCoach, StoredFlagsAreReadAtEachEvaluation)
{
    CommitCoachRule rule(help, *defaults);
    rule.setPhotoCount(1);
    rule.appear();
    ASSERT_TRUE(rule.visible());
    // A reset removes the keys and posts.
    ui::resetFirstRunHelp(*defaults, centre);
    // The reset also took away the explainer flag, so the coach hides even though it was never
    // dismissed.
    EXPECT_FALSE(rule.visible());
    defaults->setBool(ui::explainerCompletedKey, true);
    EXPECT_FALSE(rule.visible()) << "a write alone is not announced";
    // The post is what makes the rule read the store again; until then it keeps its last decision.
    centre.post(ui::firstRunHelpDidChange);
    EXPECT_TRUE(rule.visible());
}

TEST_F(CommitCoach, DismissingWritesTheKeyPostsAndHidesEveryRail)
{
    CommitCoachRule list(help, *defaults);
    CommitCoachRule review(help, *defaults);
    // One rail of each kind. No review screen is up, so both show at the same time and both have
    // to react to the dismissal.
    for (CommitCoachRule* rule : {&list, &review}) {
        rule->setPhotoCount(4);
        rule->setIsStackRankRail(rule == &review);
        rule->appear();
        ASSERT_TRUE(rule->visible());
    }
    QStringList posted;
    // Observed after the rails have appeared, so the count covers just what dismiss() posts.
    centre.observe(ui::firstRunHelpDidChange, &list, [&posted](const QVariantMap&) { posted << QStringLiteral("posted"); });

    // Called on one rail only; the other hides because the dismissal is stored in the shared
    // defaults and announced.
    list.dismiss();
    EXPECT_TRUE(defaults->boolean(commitKey));
    EXPECT_EQ(posted.size(), 1);
    EXPECT_FALSE(list.visible());
    EXPECT_FALSE(review.visible());

    // A rule made after the dismissal heard no post, so it must find the stored key by itself when
    // it appears.
    CommitCoachRule later(help, *defaults);
    later.setPhotoCount(9);
    later.appear();
    EXPECT_FALSE(later.visible()) << "dismissed for good, until the help is reset";
}

} // namespace
} // namespace pq::ui::rails
