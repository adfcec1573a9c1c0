// The group list's Continue: the scan goes on past the newest groups under
// the power budget of the moment, and the flags say so once it has started.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "session/support/scanfixture.h"

namespace pq::session::test {
namespace {

class ContinueScan : public ScanFixture {};

TEST_F(ContinueScan, TakesTheBudgetOfTheMomentBeforeItStartsAndRecomputesTheFlagsAfter)
{
    auto session = makeSession();
    const auto scope = makeScope(std::vector<int>(21, 2));
    session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());
    ASSERT_TRUE(session->scan().isPaused());
    ASSERT_TRUE(session->scan().canResumeBackgroundScan());
    ASSERT_EQ(session->scan().powerBudget(), PowerBudget::unlimited);

    // Unplugged meanwhile; nothing polls, so the budget is stale until Continue.
    m_power.setPowerSupplies(platform::FakePowerMonitor::laptopOnBattery());
    ASSERT_EQ(session->scan().powerBudget(), PowerBudget::unlimited);

    QStringList calls;
    // Ends the recording before the fixture's teardown stops the scan.
    QObject recording;
    QObject::connect(&session->scan(), &ScanFront::powerBudgetChanged, &recording, [&] {
        calls << (session->scan().powerBudget() == PowerBudget::constrained ? QStringLiteral("constrained")
                                                                     : QStringLiteral("unlimited"));
    });
    QObject::connect(&session->scan(), &ScanFront::isScanningChanged, &recording,
                     [&] { calls << (session->scan().isScanning() ? QStringLiteral("scanning") : QStringLiteral("idle")); });
    QObject::connect(&session->scan(), &ScanFront::canResumeBackgroundScanChanged, &recording, [&] {
        calls << (session->scan().canResumeBackgroundScan() ? QStringLiteral("resumable") : QStringLiteral("not resumable"));
    });
    m_holdNext = 1;
    session->scan().continueBackgroundScan();

    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.first(), QStringLiteral("constrained"));
    EXPECT_LT(calls.indexOf(QStringLiteral("constrained")), calls.indexOf(QStringLiteral("scanning")));
    EXPECT_EQ(calls.last(), QStringLiteral("not resumable"));
    EXPECT_FALSE(calls.contains(QStringLiteral("resumable")));
    EXPECT_EQ(session->scan().powerBudget(), PowerBudget::constrained);
    EXPECT_TRUE(session->runner().ignoresStartupCap());
    EXPECT_TRUE(session->scan().isScanning());
    EXPECT_FALSE(session->scan().isPaused());
    EXPECT_FALSE(session->scan().canResumeBackgroundScan());

    // The 21st group, beyond the newest 20, is scanned too.
    ASSERT_TRUE(runUntil([&] { return !m_heldOrder.empty(); }));
    releaseHeld();
    ASSERT_TRUE(scanEnds());
    EXPECT_EQ(session->scan().scanFinishedCount(), 21);
    EXPECT_FALSE(session->scan().canResumeBackgroundScan());
}

TEST_F(ContinueScan, WithNothingLeftTheFlagsEndNotResumable)
{
    auto session = makeSession();
    const auto scope = makeScope({2, 2});
    session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());
    ASSERT_FALSE(session->scan().canResumeBackgroundScan());
    session->scan().continueBackgroundScan();
    ASSERT_TRUE(scanEnds());
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_FALSE(session->scan().isPaused());
    EXPECT_FALSE(session->scan().canResumeBackgroundScan());
    EXPECT_EQ(session->scan().scanFinishedCount(), 2);
}

} // namespace
} // namespace pq::session::test
