// The scan status header: every derived value from the session's values in
// one table, and Stop and Continue on a real session.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "session/support/scanfixture.h"
#include "ui/list/scanheadermodel.h"

using namespace pq;
using namespace pq::ui::list;

namespace {

using Centre = ScanRingCentre;
using Tint = ScanRingTint;

// The table fills these fields by position, so their order has to match the rows. A field added in
// the middle shifts every later value, and two neighbouring strings or flags can change places
// without a compile error.
struct Expected {
    bool interactive;
    double fraction;
    Centre centre;
    Tint tint;
    QString statusTitle;
    QString helpText;
    QString popoverTitle;
    QString headline;
    QString detail;
    // Checked against both showsStop and showsProgressBar: the bar is expected exactly when Stop
    // is offered.
    bool stop;
    bool resume;
    // Left empty by the rows without a number in the ring; the loop then skips the comparison
    // instead of expecting an empty label.
    QString label = {};
};

// The inputs use designated initialisers, so a row names only what matters to it and the rest keep
// their defaults. A changed default in ScanHeaderInputs therefore changes what many rows test.
struct Case {
    const char* name;
    ScanHeaderInputs in;
    Expected out;
};

// The group id decides whether an intent scan uses this progress at all, and `finding` turns the
// wording from analysing photos to finding stacks.
session::LeafScanProgress leaf(QString group, QString title, std::int64_t done, std::int64_t total, bool finding)
{
    return {.groupID = std::move(group), .title = std::move(title), .done = done, .total = total, .isFindingStacks = finding};
}

// In a background scan the ring first measures the newest groups against the cap: 45 groups give a
// cap of 20, so 7 ready is 7/20. Once prefixReady reaches the cap it measures all groups, so 24 of
// 30 is 0.8, and the detail line drops its "Newest" part. The paused rows follow the same
// arithmetic: 20 of 25 is 0.8.
TEST(ScanHeader, DerivedValuesFollowTheSessionsValues)
{
    // The intent rows turn on this id. A leaf of group "other" with 1 of 9 is passed over, and
    // intentProgress gives 30/120 = 0.25; a leaf of "g1" with 3 of 12 is used itself. While stacks
    // are being found the ring is full, and with nothing to count it is at 0. Without an intent
    // title, the status and help text take the leaf's title, but the headline says "this group".
    const QString beach = QStringLiteral("Beach");
    const QString groupID = QStringLiteral("g1");
    // Of the paused rows, only the one with canResume gets the orange tint and Continue. Paused
    // with groups but nothing to resume still leaves a row to click, in the secondary tint; paused
    // without groups shows no ring centre and cannot be clicked.
    const Case cases[] = {
        {"background scan in the newest prefix",
         {.isScanning = true, .total = 45, .finished = 7, .prefixReady = 7, .withStacks = 2},
         {true, 7.0 / 20, Centre::count, Tint::accent,
          "Stack scan in progress, 7 of 20 newest groups ready, 7 of 45 groups scanned",
          "Stack scan 2/20 · click for details", "Stack scan", "Finding stacks…",
          "Newest 7/20 ready · 2 with stacks · 7/45 scanned", true, false, "7"}},
        // Fewer than 20 groups: the cap is T, yet the tooltip still says /20.
        {"prefix of five complete",
         {.isScanning = true, .total = 5, .finished = 5, .prefixReady = 5, .withStacks = 1},
         {true, 1.0, Centre::count, Tint::accent,
          "Stack scan in progress, 5 of 5 newest groups ready, 5 of 5 groups scanned",
          "Stack scan 1/20 · click for details", "Stack scan", "Finding stacks…",
          "1 with stacks · 5/5 groups scanned", true, false, "5"}},
        {"past the prefix the ring shows all groups",
         {.isScanning = true, .total = 30, .finished = 24, .prefixReady = 20, .withStacks = 2,
          .backgroundAnalysis = session::PelloquintSession::BackgroundAnalysis{QStringLiteral("June 3"), 4, 10}},
         {true, 24.0 / 30, Centre::count, Tint::accent,
          "Stack scan in progress, 20 of 20 newest groups ready, 24 of 30 groups scanned",
          "Stack scan 2/20 · click for details", "Stack scan", "Analyzing June 3…",
          "2 with stacks · 24/30 groups scanned · analyzing 4/10 photos", true, false, "24"}},
        {"a group being analysed in the prefix",
         {.isScanning = true, .total = 45, .finished = 3, .prefixReady = 3, .withStacks = 0,
          .backgroundAnalysis = session::PelloquintSession::BackgroundAnalysis{QStringLiteral("June 3"), 4, 10}},
         {true, 3.0 / 20, Centre::count, Tint::accent,
          "Stack scan in progress, 3 of 20 newest groups ready, 3 of 45 groups scanned",
          "Stack scan 0/20 · click for details", "Stack scan", "Analyzing June 3…",
          "Newest 3/20 ready · 0 with stacks · 3/45 scanned · analyzing 4/10 photos", true, false, "3"}},
        {"background scan building stacks",
         {.isScanning = true, .total = 45, .finished = 3, .prefixReady = 3,
          .leaf = leaf(QStringLiteral("g9"), QStringLiteral("June 3"), 10, 10, true),
          .backgroundAnalysis = session::PelloquintSession::BackgroundAnalysis{QStringLiteral("June 3"), 10, 10}},
         {true, 3.0 / 20, Centre::count, Tint::accent,
          "Stack scan in progress, 3 of 20 newest groups ready, 3 of 45 groups scanned",
          "Stack scan 0/20 · click for details", "Stack scan", "Finding stacks…",
          "Newest 3/20 ready · 0 with stacks · 3/45 scanned · analyzing 10/10 photos", true, false, "3"}},
        {"intent scan with photo counts and no matching leaf",
         {.isIntentScanning = true, .total = 45, .intentGroupID = groupID, .intentTitle = beach,
          .leaf = leaf(QStringLiteral("other"), QStringLiteral("Other"), 1, 9, false),
          .intentProgress = session::PelloquintSession::ScanCounts{30, 120}},
         {true, 0.25, Centre::ellipsis, Tint::accent, "Analyzing Beach, 30 of 120 photos",
          "Analyzing Beach · 30/120 · click to stop", "Analyzing group", "Analyzing Beach…",
          "30 of 120 photos · Stop cancels this analyze", true, false}},
        {"intent scan finding stacks",
         {.isIntentScanning = true, .intentGroupID = groupID, .intentTitle = beach,
          .leaf = leaf(groupID, beach, 12, 12, true)},
         {true, 1.0, Centre::ellipsis, Tint::accent, "Finding stacks in Beach", "Finding stacks in Beach · click to stop",
          "Analyzing group", "Finding stacks in Beach…", "Grouping 12 photos · Stop cancels this analyze", true, false}},
        {"intent scan with leaf progress and no title of its own",
         {.isIntentScanning = true, .intentGroupID = groupID, .leaf = leaf(groupID, QStringLiteral("Leaf"), 3, 12, false)},
         {true, 0.25, Centre::ellipsis, Tint::accent, "Analyzing Leaf, 3 of 12 photos",
          "Analyzing Leaf · 3/12 · click to stop", "Analyzing group", "Analyzing this group…",
          "3 of 12 photos · Stop cancels this analyze", true, false}},
        {"intent scan with nothing to count",
         {.isIntentScanning = true, .intentGroupID = groupID},
         {true, 0.0, Centre::ellipsis, Tint::accent, "Analyzing group", "Analyzing group · click to stop",
          "Analyzing group", "Analyzing this group…", "Stop cancels this analyze · does not wipe finished stacks", true,
          false}},
        {"paused after the newest groups with work left",
         {.canResume = true, .isPaused = true, .total = 25, .finished = 20, .prefixReady = 20, .withStacks = 3},
         {true, 0.8, Centre::pause, Tint::orange, "Stack scan paused after newest 20 groups, 3 with stacks",
          "Stack scan paused · click to continue or review status", "Stack scan", "Paused after newest 20 groups",
          "3 with stacks · 20/25 groups scanned", false, true}},
        {"paused with groups and nothing resumable",
         {.isPaused = true, .total = 12, .finished = 4, .prefixReady = 4, .withStacks = 1},
         {true, 4.0 / 12, Centre::pause, Tint::secondary, "Stack scan", "Stack scan", "Stack scan", "Scan paused",
          "1 with stacks · 4/12 groups scanned", false, false}},
        {"paused without groups",
         {.isPaused = true},
         {false, 0.0, Centre::none, Tint::secondary, "Stack scan", "Stack scan", "Stack scan", "Scan paused",
          "0 groups with stacks", false, false}},
        // Not paused: its headline does not say so.
        {"idle", {.total = 8, .finished = 8, .prefixReady = 8, .withStacks = 2},
         {false, 0.0, Centre::none, Tint::secondary, "Stack scan", "Stack scan", "Stack scan", "Stack scan",
          "2 with stacks · 8/8 groups scanned", false, false}},
    };
    // Each check is an EXPECT that prints the row's name, so one run reports every wrong field of
    // every row.
    for (const Case& c : cases) {
        const ScanHeaderState s = deriveScanHeader(c.in);
        const Expected& e = c.out;
        EXPECT_EQ(s.interactive, e.interactive) << c.name;
        // The expected fractions are written with a double operand such as 7.0 / 20, as 7 / 20 in
        // integers would be 0. The comparison allows for the last bits of rounding.
        EXPECT_DOUBLE_EQ(s.fraction, e.fraction) << c.name;
        EXPECT_EQ(s.centre, e.centre) << c.name;
        EXPECT_EQ(s.tint, e.tint) << c.name;
        EXPECT_EQ(s.statusTitle, e.statusTitle) << c.name;
        EXPECT_EQ(s.helpText, e.helpText) << c.name;
        EXPECT_EQ(s.popoverTitle, e.popoverTitle) << c.name;
        EXPECT_EQ(s.popoverHeadline, e.headline) << c.name;
        EXPECT_EQ(s.popoverDetail, e.detail) << c.name;
        EXPECT_EQ(s.showsStop, e.stop) << c.name;
        EXPECT_EQ(s.showsProgressBar, e.stop) << c.name;
        EXPECT_EQ(s.showsContinue, e.resume) << c.name;
        if (!e.label.isEmpty()) {
            EXPECT_EQ(s.progressLabel, e.label) << c.name;
        }
    }
}

// The result stays within 1 to 20. The lower bound covers zero groups, where a share taken of the
// cap would otherwise divide by zero.
TEST(ScanHeader, TheCapIsTheRegisteredGroupsUpToTwenty)
{
    EXPECT_EQ(scanHeaderCap(0), 1);
    EXPECT_EQ(scanHeaderCap(1), 1);
    EXPECT_EQ(scanHeaderCap(19), 19);
    EXPECT_EQ(scanHeaderCap(20), 20);
    EXPECT_EQ(scanHeaderCap(4000), 20);
}

TEST(ScanHeader, ThePopoverOpensOnlyWhileTheRowIsAButton)
{
    ScanHeaderModel model;
    // Counts each real change of the popover, opening or closing; the total at the end depends on
    // every step between.
    QSignalSpy opened(&model, &ScanHeaderModel::showDetailsChanged);
    model.toggleDetails();
    EXPECT_FALSE(model.showDetails());
    // A refused toggle must stay silent as well as leave the popover shut.
    EXPECT_EQ(opened.count(), 0);

    // A running scan makes the row interactive, which is what lets the next toggle through.
    model.setInputs({.isScanning = true, .total = 3});
    model.toggleDetails();
    EXPECT_TRUE(model.showDetails());
    model.toggleDetails();
    EXPECT_FALSE(model.showDetails());
    // Opened again so that the inputs below have an open popover to close.
    model.setShowDetails(true);
    // The scan ends with nothing left: the ring and its popover go.
    model.setInputs({.total = 3, .finished = 3, .prefixReady = 3});
    EXPECT_FALSE(model.interactive());
    EXPECT_FALSE(model.showDetails());
    // The four are: toggled open, toggled shut, set open, and shut by the model when the row
    // stopped being interactive. The refused first toggle adds none.
    EXPECT_EQ(opened.count(), 4);
}

TEST(ScanHeader, TheModelAnnouncesOnlyAChangedState)
{
    ScanHeaderModel model;
    QSignalSpy changes(&model, &ScanHeaderModel::stateChanged);
    model.setInputs({.isScanning = true, .total = 45, .finished = 7, .prefixReady = 7, .withStacks = 2});
    model.setInputs({.isScanning = true, .total = 45, .finished = 7, .prefixReady = 7, .withStacks = 2});
    // The first call changes the default state and announces it; the second brings equal inputs
    // and must not signal again.
    EXPECT_EQ(changes.count(), 1);
    // The model has enums of its own for the ring, distinct from those deriveScanHeader returns,
    // so these two checks cover the translation between them.
    EXPECT_EQ(model.ringCentre(), ScanHeaderModel::RingCentre::Count);
    EXPECT_EQ(model.ringTint(), ScanHeaderModel::RingTint::Accent);
    EXPECT_EQ(model.progressLabel(), QStringLiteral("7"));
    // 7 ready of a cap of 20.
    EXPECT_DOUBLE_EQ(model.fraction(), 0.35);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ScanHeaderOnSession : public session::test::ScanFixture {};

TEST_F(ScanHeaderOnSession, ContinueAndStopReachTheSessionAndCloseThePopover)
{
    auto session = makeSession();
    // 22 groups: the scan pauses by itself after the newest 20.
    const auto scope = session::test::makeScope(std::vector<int>(22, 2));
    // The model is attached before the scope begins and is never given inputs by hand here, so all
    // it shows below has come from following the session.
    ScanHeaderModel model;
    // The cast selects the overload taking a QObject pointer; the other tests pass the session's
    // own type.
    model.setSession(static_cast<QObject*>(session.get()));
    EXPECT_EQ(model.session(), session.get());
    session->beginScope(scope.tree, std::nullopt);
    // The steps after this need a scan that has paused with work left: 20 of the 22 groups done
    // and two to go.
    ASSERT_TRUE(scanEnds());
    ASSERT_TRUE(session->scan().canResumeBackgroundScan());
    EXPECT_EQ(model.inputs(), ScanHeaderInputs::of(*session));
    EXPECT_EQ(model.ringTint(), ScanHeaderModel::RingTint::Orange);
    EXPECT_EQ(model.ringCentre(), ScanHeaderModel::RingCentre::Pause);
    EXPECT_EQ(model.popoverHeadline(), QStringLiteral("Paused after newest 20 groups"));
    EXPECT_TRUE(model.showsContinue());
    EXPECT_FALSE(model.showsStop());

    // What happened in the session, in order, while Continue ran.
    QStringList calls;
    // The model is the context object, so the connection ends when the model is destroyed.
    QObject::connect(&session->scan(), &session::ScanFront::powerBudgetChanged, &model,
                     [&] { calls << QStringLiteral("budget"); });
    // Reads the state at the moment of the signal, so the list tells a start from an end.
    QObject::connect(&session->scan(), &session::ScanFront::isScanningChanged, &model,
                     [&] { calls << QString::fromLatin1(session->scan().isScanning() ? "scanning" : "idle"); });
    QObject::connect(&session->scan(), &session::ScanFront::canResumeBackgroundScanChanged, &model,
                     [&] { calls << QStringLiteral("flags"); });
    QSignalSpy continued(&model, &ScanHeaderModel::continued);
    // Set before Continue, so that the hold is in place when the resumed scan reaches its next
    // photo. The wait on m_heldOrder below relies on it.
    m_holdNext = 1;
    model.setShowDetails(true);
    model.continueScan();
    // No events are processed between the call and these checks: the signal, the closed popover
    // and the session's new state must all be there when continueScan() returns.
    EXPECT_EQ(continued.count(), 1);
    EXPECT_FALSE(model.showDetails());
    // Guards the lines below, since first() and last() must not be called on an empty list.
    ASSERT_GE(calls.size(), 3);
    EXPECT_EQ(calls.first(), QStringLiteral("budget"));
    // Index 1 means the scan started directly after the budget change, with nothing between. The
    // order must read budget, scanning, and in the end flags.
    EXPECT_EQ(calls.indexOf(QStringLiteral("scanning")), 1);
    EXPECT_EQ(calls.last(), QStringLiteral("flags"));
    EXPECT_TRUE(session->scan().isScanning());
    EXPECT_FALSE(session->scan().isPaused());
    EXPECT_FALSE(session->scan().canResumeBackgroundScan());
    // True during the continued scan and false again after Stop, so the exemption from the cap
    // does not outlast the run that was asked for.
    EXPECT_TRUE(session->runner().ignoresStartupCap());
    EXPECT_EQ(model.ringTint(), ScanHeaderModel::RingTint::Accent);
    EXPECT_EQ(model.ringCentre(), ScanHeaderModel::RingCentre::Count);
    EXPECT_TRUE(model.showsStop());

    // Stop while a photo of the 21st group is analysed.
    ASSERT_TRUE(runUntil([&] { return !m_heldOrder.empty(); }));
    QSignalSpy stopped(&model, &ScanHeaderModel::stopped);
    model.setShowDetails(true);
    model.stop();
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_FALSE(model.showDetails());
    EXPECT_TRUE(session->scan().isPaused());
    EXPECT_FALSE(session->scan().isScanning());
    // The group that was interrupted is unfinished, so there is still work to continue with.
    EXPECT_TRUE(session->scan().canResumeBackgroundScan());
    EXPECT_FALSE(session->runner().ignoresStartupCap());
    EXPECT_EQ(model.ringTint(), ScanHeaderModel::RingTint::Orange);
    EXPECT_EQ(model.helpText(), QStringLiteral("Stack scan paused · click to continue or review status"));
    // Let go only after the checks, so the paused state is proved while a photo is still
    // outstanding.
    releaseHeld();
}

TEST_F(ScanHeaderOnSession, AGoneSessionLeavesAnIdleHeader)
{
    auto session = makeSession();
    ScanHeaderModel model;
    model.setSession(session.get());
    // Stopped with a group left to scan.
    session->enqueueScanGroup("day:0", {session::test::photo("a", 1.7e9), session::test::photo("b", 1.7e9 + 1)},
                              QStringLiteral("Day"));
    // Gives the model something other than its defaults to show; otherwise the comparison with
    // empty inputs below would prove nothing.
    session->scan().pauseBackgroundScan();
    EXPECT_TRUE(model.inputs().isPaused);
    // Without a session nothing of the old one shows.
    model.setSession(static_cast<session::PelloquintSession*>(nullptr));
    EXPECT_EQ(model.inputs(), ScanHeaderInputs{});
    EXPECT_FALSE(model.interactive());
    // Has no expectation of its own: the call only has to return without a session to pass it to.
    model.stop(); // nothing to tell
}

// Unlike the test above, nobody tells the model that the session goes; it has to notice the
// destruction itself.
TEST_F(ScanHeaderOnSession, ASessionDestroyedLeavesAnIdleHeader)
{
    auto session = makeSession();
    ScanHeaderModel model;
    model.setSession(session.get());
    session->scan().pauseBackgroundScan();
    session->beginScope(session::test::makeScope({2, 2}).tree, std::nullopt);
    // beginScope() starts a scan although the session was paused just before, and the model must
    // have seen it.
    ASSERT_TRUE(model.inputs().isScanning);
    ASSERT_TRUE(scanEnds());
    // The fixture holds a reference besides the local one, and the session lives until both are
    // released.
    m_session.reset();
    const std::weak_ptr<session::PelloquintSession> weak = session;
    session.reset();
    // Expiry is waited for while events run, as any further owner would keep the session alive a
    // little longer.
    ASSERT_TRUE(runUntil([&] { return weak.expired(); }));
    EXPECT_EQ(model.session(), nullptr);
    EXPECT_EQ(model.inputs(), ScanHeaderInputs{});
}

} // namespace
