// The first-run help: coach keys, the stack and rank coach rules over a real
// defaults store, the reset, and the in-memory flags with their
// notifications.
#include "ui/common/firstrunhelp.h"

#include <map>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "platform/core/defaultsstore.h"
#include "platform/core/notificationcenter.h"
#include "ui/common/helpstate.h"
#include "ui/common/whatsthisscope.h"

namespace pq::ui {
namespace {

using Stored = std::map<QString, bool>;

// Keys are spelled out here instead of being built with coachKey, so a change in how keys are
// formed makes these tests fail rather than follow along.
const QString kExplainer = QStringLiteral("dedupHelpExplainerCompleted");
const QString kDestPrompt = QStringLiteral("dedupHelpDestPromptCompleted");
const QString kStack = QStringLiteral("dedupHelpCoachStackDismissed");
const QString kRank = QStringLiteral("dedupHelpCoachRankDismissed");
const QString kCommit = QStringLiteral("dedupHelpCoachCommitDismissed");

// Returns an in-memory store already filled. Signals connected by the caller afterwards do not see
// these writes. A key left out of stored is absent, which is not the same state as one stored as
// false.
std::unique_ptr<platform::DefaultsStore> storeWith(const Stored& stored)
{
    auto store = platform::DefaultsStore::inMemory();
    for (const auto& [key, value] : stored)
        store->setBool(key, value);
    return store;
}

// The names posted on a centre, in order, with their payloads.
struct PostLog {
    explicit PostLog(platform::NotificationCenter& centre)
    {
        // context is the receiver, so the connection ends with this object and the lambda cannot
        // use a dead this.
        QObject::connect(&centre, &platform::NotificationCenter::posted, &context,
                         [this](const QString& name, const QVariantMap& payload) {
                             names.append(name);
                             payloads.append(payload);
                         });
    }
    QObject context;
    QStringList names;
    QList<QVariantMap> payloads;
};

// The raw name is lower case, but inside the key its first letter is raised: "stack" gives
// dedupHelpCoachStackDismissed.
TEST(FirstRunHelpCoach, KeysCapitaliseTheRawName)
{
    EXPECT_EQ(coachKey(FirstRunHelpCoach::stack), kStack);
    EXPECT_EQ(coachKey(FirstRunHelpCoach::rank), kRank);
    EXPECT_EQ(coachKey(FirstRunHelpCoach::commit), kCommit);
    EXPECT_EQ(rawName(FirstRunHelpCoach::commit), u"commit");
}

// Both misspelt keys are stored as true, yet the coaches still show, so key lookup depends on
// exact case.
TEST(FirstRunHelpCoach, AKeyWithTheLowerCaseNameIsNotRead)
{
    const auto store = storeWith({{kExplainer, true}, {QStringLiteral("dedupHelpCoachstackDismissed"), true},
                                  {QStringLiteral("dedupHelpCoachrankDismissed"), true}});
    EXPECT_TRUE(shouldShowStackCoach(true, true, false, *store));
    EXPECT_TRUE(shouldShowRankCoach(false, *store));
}

// One row of inputs for shouldShowStackCoach: three flags from the screen, the stored keys, and
// the decision expected from them.
struct StackCase {
    const char* name;
    bool eligible;
    bool stackRowShown;
    bool whatsThisActive;
    Stored stored;
    bool expected;
};

class StackCoachRule : public ::testing::TestWithParam<StackCase> {};

TEST_P(StackCoachRule, Decides)
{
    const StackCase& c = GetParam();
    const auto store = storeWith(c.stored);
    EXPECT_EQ(shouldShowStackCoach(c.eligible, c.stackRowShown, c.whatsThisActive, *store), c.expected);
}

// The first row is the one to compare with: eligible, a stack row shown, What's This off and the
// explainer completed. A stored false counts like an absent key, both for the explainer, which
// then still blocks, and for the dismissal, which then does not. The lambda turns the name into
// the test's suffix, so names must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, StackCoachRule,
    ::testing::Values(
        StackCase{"AllChecksPass", true, true, false, {{kExplainer, true}}, true},
        StackCase{"NoStackRowShown", true, false, false, {{kExplainer, true}}, false},
        StackCase{"NoStackRowWhateverIsStored", true, false, false, {{kExplainer, true}, {kStack, false}}, false},
        StackCase{"WhatsThisOn", true, true, true, {{kExplainer, true}}, false},
        StackCase{"NotEligible", false, true, false, {{kExplainer, true}}, false},
        StackCase{"FreshDevice", true, true, false, {}, false},
        StackCase{"ExplainerStoredFalse", true, true, false, {{kExplainer, false}}, false},
        // The explainer check comes first: a dismissal set early stays.
        StackCase{"CoachKeySetBeforeTheExplainer", true, true, false, {{kStack, true}}, false},
        StackCase{"Dismissed", true, true, false, {{kExplainer, true}, {kStack, true}}, false},
        StackCase{"DismissedFalse", true, true, false, {{kExplainer, true}, {kStack, false}}, true},
        StackCase{"OtherCoachesDismissed", true, true, false, {{kExplainer, true}, {kRank, true}, {kCommit, true}}, true}),
    [](const ::testing::TestParamInfo<StackCase>& info) { return std::string(info.param.name); });

// suppressed is the only flag from outside; unlike the stack rule, this one takes no eligibility
// or row argument.
struct RankCase {
    const char* name;
    bool suppressed;
    Stored stored;
    bool expected;
};

class RankCoachRule : public ::testing::TestWithParam<RankCase> {};

TEST_P(RankCoachRule, Decides)
{
    const RankCase& c = GetParam();
    const auto store = storeWith(c.stored);
    EXPECT_EQ(shouldShowRankCoach(c.suppressed, *store), c.expected);
}

// The explainer must be completed here too. The last row shows that dismissing the stack coach
// does not hide the rank coach: each has its own key.
INSTANTIATE_TEST_SUITE_P(
    Cases, RankCoachRule,
    ::testing::Values(RankCase{"ExplainerDone", false, {{kExplainer, true}}, true},
                      RankCase{"Suppressed", true, {{kExplainer, true}}, false},
                      RankCase{"FreshDevice", false, {}, false},
                      RankCase{"CoachKeySetBeforeTheExplainer", false, {{kRank, true}}, false},
                      RankCase{"Dismissed", false, {{kExplainer, true}, {kRank, true}}, false},
                      RankCase{"StackCoachDismissed", false, {{kExplainer, true}, {kStack, true}}, true}),
    [](const ::testing::TestParamInfo<RankCase>& info) { return std::string(info.param.name); });

// The mode is passed in as an argument and lives only in HelpState. Switching it off brings both
// coaches back, and the final key list shows that nothing was written as a dismissal.
TEST(FirstRunHelpCoach, WhatsThisHidesTheCoachesWithoutTouchingTheStore)
{
    const auto store = storeWith({{kExplainer, true}});
    platform::NotificationCenter centre;
    HelpState state(centre);
    state.setWhatsThisModeActive(true);
    EXPECT_FALSE(shouldShowStackCoach(true, true, state.whatsThisModeActive(), *store));
    EXPECT_FALSE(shouldShowRankCoach(state.whatsThisModeActive(), *store));
    state.setWhatsThisModeActive(false);
    EXPECT_TRUE(shouldShowStackCoach(true, true, state.whatsThisModeActive(), *store));
    EXPECT_TRUE(shouldShowRankCoach(state.whatsThisModeActive(), *store));
    EXPECT_EQ(store->keys(), QStringList{kExplainer});
}

// Removals and the post go into one list, so their relative order can be compared. The stack key
// is stored as false and must be removed all the same, while the unrelated library key has to
// survive.
TEST(ResetFirstRunHelp, RemovesTheFiveKeysInOrderThenPostsOnce)
{
    auto store = storeWith({{kCommit, true}, {kRank, true}, {kStack, false}, {kDestPrompt, true}, {kExplainer, true},
                            {QStringLiteral("libraryFavoriteWriteToLibrary"), true}});
    platform::NotificationCenter centre;
    QStringList events;
    // Declared after the list and the store that the lambdas refer to, so it is destroyed before
    // them and ends the connections first.
    QObject context;
    QObject::connect(store.get(), &platform::DefaultsStore::valueChanged, &context,
                     [&events](const QString& key) { events.append(key); });
    centre.observe(QStringLiteral("FirstRunHelpDidChange"), &context, [&events, &store](const QVariantMap& payload) {
        EXPECT_TRUE(payload.isEmpty());
        // Every key is gone when the receivers re-read.
        EXPECT_EQ(store->keys(), QStringList{QStringLiteral("libraryFavoriteWriteToLibrary")});
        events.append(QStringLiteral("posted"));
    });

    resetFirstRunHelp(*store, centre);

    // The order comes from the reset itself: storeWith filled the store in the map's sorted order,
    // in which these five keys run the other way round.
    EXPECT_EQ(events, (QStringList{kExplainer, kDestPrompt, kStack, kRank, kCommit, QStringLiteral("posted")}));
}

// The post does not depend on a key having been removed.
TEST(ResetFirstRunHelp, PostsAlsoWhenNothingWasStored)
{
    auto store = platform::DefaultsStore::inMemory();
    platform::NotificationCenter centre;
    PostLog log(centre);
    resetFirstRunHelp(*store, centre);
    EXPECT_EQ(log.names, QStringList{QStringLiteral("FirstRunHelpDidChange")});
}

// The reset uses the centre passed to it and reaches no shared one, so another centre stays
// silent.
TEST(ResetFirstRunHelp, PostsOnlyOnTheCentreItIsGiven)
{
    auto store = storeWith({{kExplainer, true}});
    platform::NotificationCenter given;
    platform::NotificationCenter other;
    PostLog log(given);
    PostLog otherLog(other);
    resetFirstRunHelp(*store, given);
    EXPECT_EQ(log.names, QStringList{QStringLiteral("FirstRunHelpDidChange")});
    EXPECT_TRUE(otherLog.names.isEmpty());
    EXPECT_FALSE(store->contains(kExplainer));
}

// Member order matters: state and log are both built on centre, so it comes first and is destroyed
// last.
class HelpStateTest : public ::testing::Test {
protected:
    platform::NotificationCenter centre;
    HelpState state{centre};
    PostLog log{centre};
};

TEST_F(HelpStateTest, StartsOff)
{
    EXPECT_FALSE(state.whatsThisModeActive());
    EXPECT_FALSE(state.rankCoachVisible());
    EXPECT_FALSE(state.reviewScreenVisible());
}

TEST_F(HelpStateTest, SwitchingOnPostsThenCallsTheCallback)
{
    QStringList events;
    QObject context;
    centre.observe(QStringLiteral("FirstRunHelpDidChange"), &context, [&](const QVariantMap&) {
        // The flag is already set when observers run, so a receiver that re-reads it gets the new
        // value.
        EXPECT_TRUE(state.whatsThisModeActive());
        events.append(QStringLiteral("posted"));
    });
    // The callback comes after the post, when observers have already reacted to the change.
    state.setWhatsThisModeActive(true, [&] { events.append(QStringLiteral("activated")); });
    EXPECT_EQ(events, (QStringList{QStringLiteral("posted"), QStringLiteral("activated")}));
    // Comparing with a list of one empty map checks two things at once: a single post, and no
    // payload.
    EXPECT_EQ(log.payloads, QList<QVariantMap>{QVariantMap()});
}

TEST_F(HelpStateTest, SwitchingOnWhileOnPostsNothingButCallsTheCallback)
{
    state.setWhatsThisModeActive(true);
    // Drops the post made by the first switch, so the check below sees only the second call.
    log.names.clear();
    int calls = 0;
    state.setWhatsThisModeActive(true, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.names.isEmpty());
}

// Neither a switch off while already off nor a real one runs the callback. The two posts counted
// at the end are the switch on and the real switch off.
TEST_F(HelpStateTest, SwitchingOffNeverCallsTheCallback)
{
    int calls = 0;
    state.setWhatsThisModeActive(false, [&] { ++calls; });
    EXPECT_TRUE(log.names.isEmpty());
    state.setWhatsThisModeActive(true);
    state.setWhatsThisModeActive(false, [&] { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(state.whatsThisModeActive());
    EXPECT_EQ(log.names.size(), 2);
}

// A dismissal while the mode is off is silent. After that, one post comes from switching on and
// one from the dismissal.
TEST_F(HelpStateTest, DismissPostsOnlyWhenTheModeWasOn)
{
    state.dismissWhatsThisMode();
    EXPECT_TRUE(log.names.isEmpty());
    state.setWhatsThisModeActive(true);
    state.dismissWhatsThisMode();
    EXPECT_FALSE(state.whatsThisModeActive());
    EXPECT_EQ(log.names, (QStringList{QStringLiteral("FirstRunHelpDidChange"), QStringLiteral("FirstRunHelpDidChange")}));
}

// Member pointers to a property's setter, getter and change signal, so one test body can cover
// several HelpState flags.
struct Flag {
    const char* name;
    void (HelpState::*set)(bool);
    bool (HelpState::*get)() const;
    void (HelpState::*changed)();
};

class HelpStateFlag : public HelpStateTest, public ::testing::WithParamInterface<Flag> {};

// Four assignments make two real changes. The counts are 1 after setting true twice and 2 after
// setting false twice, for the centre's post and the property's own signal alike.
TEST_P(HelpStateFlag, ASecondEqualAssignmentPostsNothing)
{
    const Flag& flag = GetParam();
    QSignalSpy changed(&state, flag.changed);
    (state.*flag.set)(true);
    (state.*flag.set)(true);
    EXPECT_TRUE((state.*flag.get)());
    EXPECT_EQ(log.names.size(), 1);
    EXPECT_EQ(changed.count(), 1);
    (state.*flag.set)(false);
    (state.*flag.set)(false);
    EXPECT_EQ(log.names.size(), 2);
    EXPECT_EQ(changed.count(), 2);
}

// The cast picks the setter that takes only a bool. This one is overloaded with a form that also
// takes a callback, so its plain address would be ambiguous.
INSTANTIATE_TEST_SUITE_P(
    Flags, HelpStateFlag,
    ::testing::Values(Flag{"WhatsThisMode",
                           static_cast<void (HelpState::*)(bool)>(&HelpState::setWhatsThisModeActive),
                           &HelpState::whatsThisModeActive, &HelpState::whatsThisModeActiveChanged},
                      Flag{"RankCoachVisible", &HelpState::setRankCoachVisible, &HelpState::rankCoachVisible,
                           &HelpState::rankCoachVisibleChanged},
                      Flag{"ReviewScreenVisible", &HelpState::setReviewScreenVisible, &HelpState::reviewScreenVisible,
                           &HelpState::reviewScreenVisibleChanged}),
    [](const ::testing::TestParamInfo<Flag>& info) { return std::string(info.param.name); });

// Two states share nothing: the mode, its posts and its callback stay with the state and centre
// that were used.
TEST_F(HelpStateTest, AnotherStatesModeLivesOnItsOwnCentre)
{
    platform::NotificationCenter otherCentre;
    HelpState other(otherCentre);
    PostLog shared(otherCentre);
    int calls = 0;
    other.setWhatsThisModeActive(true, [&] { ++calls; });
    EXPECT_TRUE(other.whatsThisModeActive());
    EXPECT_FALSE(state.whatsThisModeActive());
    other.dismissWhatsThisMode();
    EXPECT_FALSE(other.whatsThisModeActive());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(shared.names.size(), 2);
    EXPECT_TRUE(log.names.isEmpty());
}

// A scope keeps its own copy of the mode. It does not read the mode when constructed, but later
// changes of the state reach it without a call to refresh.
TEST_F(HelpStateTest, AScopeCopiesTheModeOnRefreshAndOnEveryChange)
{
    state.setWhatsThisModeActive(true);
    WhatsThisScope scope(state);
    QSignalSpy changed(&scope, &WhatsThisScope::activeChanged);
    // A copy made while the mode is on is stale until the screen refreshes.
    EXPECT_FALSE(scope.active());
    scope.refresh();
    EXPECT_TRUE(scope.active());
    state.dismissWhatsThisMode();
    EXPECT_FALSE(scope.active());
    // One change came from refresh and one from the dismissal; the spy was attached after
    // construction.
    EXPECT_EQ(changed.count(), 2);
    state.setWhatsThisModeActive(true);
    EXPECT_TRUE(scope.active());
}

} // namespace
} // namespace pq::ui
