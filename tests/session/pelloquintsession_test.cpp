// The session as it comes out of construction: published state, the stores
// it makes (or does without), the power preference and budget, notification
// of every assignment, and tasks that hold the session only while they run.
#include "session/catalogfront.h"
#include "session/dedupcachefront.h"
#include "session/decisionfront.h"
#include "session/pelloquintsession.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "decisions/reviewdeviceid.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "sources/folders/folderimagemetadata.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/dedupstore/dualdedupresultstore.h"
#include "storage/librarysqlitestore.h"
#include "platform/power/fakepowermonitor.h"
#include "support/folderphoto.h"
#include "support/libraryphoto.h"
#include "support/qtwait.h"
#include "support/taskrun.h"
#include "support/sessionsurroundings.h"

namespace pq::session {
namespace {

using platform::FakePowerMonitor;
using test::processEventsUntil;

// Protected inheritance brings in the surroundings the tests steer: m_power, m_defaults, m_clock
// and m_containerMonitor. They belong to the fixture and not to a session, so a second session
// made in the same test meets the settings and power state the first one left behind.
class Session : public testing::Test, protected pq::test::SessionSurroundings {
protected:
    // Takes a fresh environment() on each call. The budget is worked out during construction, so a
    // test that cares about it has to set the power state before calling this.
    std::shared_ptr<PelloquintSession> make(QString sourceId = QStringLiteral("apple.photos"))
    {
        return PelloquintSession::make(
            std::move(sourceId), nullptr,
            environment());
    }

};

TEST_F(Session, StartsIdleWithEveryCountZeroAndTheMonitorStarted)
{
    // Mains power is what makes the unlimited budget below come out: the preference defaults to
    // conserveBattery, which would give constrained on a battery.
    m_power.setPowerSupplies(FakePowerMonitor::desktopOnMains());
    const auto session = make();
    EXPECT_EQ(session->phase(), PelloquintSession::Phase::idle());
    EXPECT_TRUE(session->scopeTitle().isEmpty());
    EXPECT_FALSE(session->commits().lastCommit());
    EXPECT_FALSE(session->commits().commitError());
    EXPECT_TRUE(session->groupScans().empty());
    EXPECT_TRUE(session->scanStorage().empty());
    // A braced list in a range-for needs one common element type, so this compiles only while all
    // five getters return the same type.
    for (qint64 count : {session->scan().scanFinishedCount(), session->scan().scanTotalCount(), session->scan().groupsWithStacksCount(),
                         session->scan().startupPrefixTerminalCount(), session->scan().cacheHydratedCount()})
        EXPECT_EQ(count, 0);
    for (bool flag : {session->commits().isCommitting(), session->scan().isScanning(), session->scan().isIntentScanning(), session->scan().isPaused(),
                      session->scan().canResumeBackgroundScan()})
        EXPECT_FALSE(flag);
    EXPECT_FALSE(session->scan().intentScanGroupID());
    EXPECT_FALSE(session->scan().intentScanTitle());
    EXPECT_FALSE(session->scan().leafScanProgress());
    EXPECT_EQ(session->runner().generation(), 0);
    // This records that the start was made, not that a container was found; it is true as well for
    // a session that could make no dedup store.
    EXPECT_TRUE(session->dedupCache().didStartMonitor());
    EXPECT_EQ(session->cacheSourceId(), u"apple.photos");
    EXPECT_EQ(session->scan().scanPowerPreference(), ScanPowerPreference::conserveBattery);
    EXPECT_EQ(session->scan().powerBudget(), PowerBudget::unlimited);
    // Nothing is written at construction.
    EXPECT_FALSE(m_defaults->contains(QString::fromLatin1(scanPowerPreferenceKey)));
}

TEST_F(Session, MakesTheStoresAndStartsTheContainerMonitorOnce)
{
    const auto session = make();
    // ASSERT rather than EXPECT, because the lines below dereference the pointer and a null store
    // would crash the whole test program.
    ASSERT_NE(session->dedupCache().store(), nullptr);
    EXPECT_TRUE((session->dedupCache().store() != nullptr));
    EXPECT_EQ(session->dedupCache().store()->sourceId(), u"apple.photos");
    // No container here: the monitor was started once and waits to retry.
    EXPECT_EQ(m_containerMonitor.retryCount(), 1);
    ASSERT_NE(session->catalog().store(), nullptr);
    EXPECT_EQ(session->catalog().store()->sourceId(), "apple.photos");
    // Store files lie under a folder named after the source ID, so "apple.photos" gives
    // Cache/apple.photos/ for both the library database and the decisions file. Another source ID
    // would get files of its own.
    const QString root = storeFolders().applicationSupport;
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/Cache/apple.photos/library.sqlite")));

    ASSERT_NE(session->decisions().store(), nullptr);
    EXPECT_EQ(session->decisions().store()->sourceId(), "apple.photos");
    // The device ID is looked up in the same settings store the session was given. The two agree
    // only if the ID is kept there and not made anew on each call.
    EXPECT_EQ(session->decisions().store()->deviceId(), decisions::currentReviewDeviceId(*m_defaults));
    ASSERT_NE(session->decisions().persistence()->dualStore(), nullptr);
    EXPECT_EQ(session->decisions().persistence()->dualStore()->sourceId(), u"apple.photos");
    EXPECT_EQ(session->decisions().persistence()->dualStore()->local()->fileURL(),
              root + QStringLiteral("/Cache/apple.photos/review-decisions.json"));
}

TEST_F(Session, WithoutAWritableApplicationFolderTheSessionExistsWithoutStores)
{
    QTemporaryDir dir;
    // A regular file stands where a folder is needed, so nothing can be created below it. Unlike
    // removed write permission, this also holds when the tests run as root.
    const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The local variable hides the member function of the same name, so the call needs this-> to
    // reach the fixture's function.
    SessionEnvironment environment = this->environment();
    environment.folders = platform::StoreFolders::below(blocker);

    // Battery power makes the expected budget constrained, which differs from the unlimited one of
    // the mains tests. That shows the budget is still worked out when no store could be made.
    m_power.setPowerSupplies(FakePowerMonitor::laptopOnBattery());
    const auto session = PelloquintSession::make(QStringLiteral("apple.photos"), nullptr, std::move(environment));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->catalog().store(), nullptr);
    EXPECT_EQ(session->dedupCache().store(), nullptr);
    // The decisions live in memory only.
    ASSERT_NE(session->decisions().store(), nullptr);
    EXPECT_EQ(session->decisions().persistence()->dualStore(), nullptr);
    EXPECT_FALSE((session->dedupCache().store() != nullptr));
    EXPECT_TRUE(session->dedupCache().didStartMonitor());
    EXPECT_EQ(session->scan().powerBudget(), PowerBudget::constrained);
}

TEST_F(Session, PowerBudgetAtConstructionFollowsThePreference)
{
    // Each row pairs a stored text and a power state with the preference and budget they must
    // give. A stored value of nullopt means the key is absent, which is not the same as an
    // unrecognised text, though both end in conserveBattery.
    const struct {
        const char* name;
        std::optional<QString> stored;
        std::vector<platform::PowerSupply> supplies;
        bool lowPower;
        ScanPowerPreference preference;
        PowerBudget budget;
    } cases[] = {
        {"full analysis in low-power mode", QStringLiteral("fullAnalysis"), FakePowerMonitor::laptopOnMains(), true,
         ScanPowerPreference::fullAnalysis, PowerBudget::unlimited},
        {"full analysis on battery", QStringLiteral("fullAnalysis"), FakePowerMonitor::laptopOnBattery(), false,
         ScanPowerPreference::fullAnalysis, PowerBudget::unlimited},
        {"nothing stored, on battery", std::nullopt, FakePowerMonitor::laptopOnBattery(), false,
         ScanPowerPreference::conserveBattery, PowerBudget::constrained},
        {"letter case differs, on battery", QStringLiteral("FULLANALYSIS"), FakePowerMonitor::laptopOnBattery(), false,
         ScanPowerPreference::conserveBattery, PowerBudget::constrained},
        {"nothing stored, low-power mode on mains", std::nullopt, FakePowerMonitor::desktopOnMains(), true,
         ScanPowerPreference::conserveBattery, PowerBudget::constrained},
        {"nothing stored, on mains", std::nullopt, FakePowerMonitor::laptopOnMains(), false,
         ScanPowerPreference::conserveBattery, PowerBudget::unlimited},
    };
    for (const auto& c : cases) {
        // The graph keeps the one settings store; each case starts it over.
        m_defaults->remove(QString::fromLatin1(scanPowerPreferenceKey));
        // For nullopt the key stays removed, so the text stored by the row before cannot decide
        // this one.
        if (c.stored)
            m_defaults->setString(QString::fromLatin1(scanPowerPreferenceKey), *c.stored);
        // Both power inputs are set for every row, since m_power outlives the session and would
        // otherwise carry the low-power flag of one row into the next.
        m_power.setPowerSupplies(c.supplies);
        m_power.setLowPowerModeEnabled(c.lowPower);
        const auto session = make();
        EXPECT_EQ(session->scan().scanPowerPreference(), c.preference) << c.name;
        EXPECT_EQ(session->scan().powerBudget(), c.budget) << c.name;
        // powerBudget() is the value kept since construction, while currentPowerBudget() works it
        // out from the power state now. They must agree here because nothing changed in between.
        EXPECT_EQ(session->scan().currentPowerBudget(), c.budget) << c.name;
    }
}

TEST_F(Session, ChangingThePreferenceStoresItAndRecomputesTheBudget)
{
    // On battery the two preferences give different budgets, so a change of preference shows in
    // the budget. On mains both would give unlimited and the test would prove nothing.
    m_power.setPowerSupplies(FakePowerMonitor::laptopOnBattery());
    const auto session = make();
    // The spies are attached after construction, so the counts below hold only what the setter
    // causes.
    QSignalSpy budgetChanges(&session->scan(), &ScanFront::powerBudgetChanged);
    QSignalSpy preferenceChanges(&session->scan(), &ScanFront::scanPowerPreferenceChanged);
    QSignalSpy writes(m_defaults.get(), &platform::DefaultsStore::valueChanged);
    ASSERT_EQ(session->scan().powerBudget(), PowerBudget::constrained);

    session->scan().setScanPowerPreference(ScanPowerPreference::fullAnalysis);
    EXPECT_EQ(session->scan().scanPowerPreference(), ScanPowerPreference::fullAnalysis);
    EXPECT_EQ(session->scan().powerBudget(), PowerBudget::unlimited);
    EXPECT_EQ(m_defaults->string(QString::fromLatin1(scanPowerPreferenceKey)), QStringLiteral("fullAnalysis"));
    EXPECT_EQ(budgetChanges.count(), 1);
    EXPECT_EQ(preferenceChanges.count(), 1);
    EXPECT_EQ(writes.count(), 1);

    // The present value again: no write, and the budget keeps its value even
    // though the power state changed meanwhile.
    session->scan().setScanPowerPreference(ScanPowerPreference::conserveBattery);
    // This was a real change back from fullAnalysis, so it recomputed the budget and made the
    // second write.
    ASSERT_EQ(session->scan().powerBudget(), PowerBudget::constrained);
    // On mains a recomputation would now give unlimited. The budget staying constrained after the
    // next call therefore proves that setting an equal preference returns without recomputing.
    m_power.setPowerSupplies(FakePowerMonitor::laptopOnMains());
    session->scan().setScanPowerPreference(ScanPowerPreference::conserveBattery);
    EXPECT_EQ(session->scan().powerBudget(), PowerBudget::constrained);
    // Two writes and two announcements for three calls since the first check: fullAnalysis, then
    // conserveBattery, and nothing for the repeated conserveBattery.
    EXPECT_EQ(writes.count(), 2);
    EXPECT_EQ(preferenceChanges.count(), 2);
    // Nothing polls: the owner recomputes when it is told of a change.
    EXPECT_EQ(session->scan().currentPowerBudget(), PowerBudget::unlimited);
}

TEST_F(Session, EveryAssignmentIsAnnouncedAlsoOfAnEqualValue)
{
    const auto session = make();
    QSignalSpy paused(&session->scan(), &ScanFront::isPausedChanged);
    QSignalSpy phase(session.get(), &PelloquintSession::phaseChanged);
    QSignalSpy scans(session.get(), &PelloquintSession::groupScansChanged);
    QSignalSpy progress(&session->scan(), &ScanFront::leafScanProgressChanged);
    // The runner's state, assigned by each Stop while a group waits; its
    // groups published each time.
    session->enqueueScanGroup("day:0", {pq::test::FolderPhoto{1}.make(), pq::test::FolderPhoto{2}.make()},
                              QStringLiteral("Day"));
    // The second call finds the session already paused. Two signals for the two calls show that
    // the assignment is announced without comparing it to the old value.
    session->scan().pauseBackgroundScan();
    session->scan().pauseBackgroundScan();
    EXPECT_EQ(paused.count(), 2);
    EXPECT_TRUE(session->scan().isPaused());
    // One publication of the queue; the phase, idle before and after, is
    // assigned anew.
    ASSERT_EQ(session->phase(), PelloquintSession::Phase::idle());
    // Queueing and pausing may have announced these too, so both spies are emptied to make the
    // counts below belong to resetScan() alone.
    phase.clear();
    scans.clear();
    session->resetScan();
    EXPECT_EQ(phase.count(), 1);
    EXPECT_EQ(session->phase(), PelloquintSession::Phase::idle());
    // Equality of phases includes the numbers they carry: 3 of 24 and 4 of 24 are different
    // phases, so progress within a scan is a change of value.
    EXPECT_NE(PelloquintSession::Phase::analyzing(3, 24), PelloquintSession::Phase::analyzing(4, 24));
    // The leaf progress.
    progress.clear();
    session->runner().reportProgress(
        PelloquintSession::LeafScanProgress{QStringLiteral("g"), QStringLiteral("t"), 1, 2, false}, false);
    // This spy was not cleared after resetScan(), so its one entry is still that of the reset.
    // Reporting leaf progress must not publish the groups again.
    EXPECT_EQ(scans.count(), 1);
    EXPECT_EQ(progress.count(), 1);
    EXPECT_NE(PelloquintSession::Phase::failed(QStringLiteral("a")), PelloquintSession::Phase::failed(QStringLiteral("b")));

    // The properties are visible to observers through the meta-object.
    const std::pair<const QMetaObject*, const char*> properties[] = {
        {session->metaObject(), "phase"},
        {session->metaObject(), "groupScans"},
        {session->scan().metaObject(), "powerBudget"},
        {session->scan().metaObject(), "scanPowerPreference"},
        {session->scan().metaObject(), "leafScanProgress"},
    };
    for (const auto& [meta, name] : properties) {
        const int index = meta->indexOfProperty(name);
        // indexOfProperty() gives -1 for an unknown name, so the test stops here before using the
        // index to fetch the property.
        ASSERT_GE(index, 0) << name;
        EXPECT_TRUE(meta->property(index).hasNotifySignal()) << name;
    }
}

TEST_F(Session, ATaskBeginsLaterAndHoldsTheSessionOnlyOnceItsBodyRuns)
{
    auto session = make();
    bool ran = false;
    session->startTask([&ran](std::shared_ptr<PelloquintSession>, std::stop_token) -> QCoro::Task<> {
        ran = true;
        co_return;
    });
    // startTask() returns before the body has begun, so even a body that never suspends has not
    // run yet at this point.
    EXPECT_FALSE(ran);
    // The owner lets go before the body begins: the body never runs.
    session.reset();
    // Two rounds, so that a start still waiting in the event queue, or one that queues a further
    // event, would get its chance to run and be caught.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);

    session = make();
    // Counted once the session exists, so timers it may have of its own are part of the baseline
    // and the body's sleep is the one on top.
    const int timersBefore = m_clock.activeTimerCount();
    // Watches the session's lifetime without prolonging it.
    std::weak_ptr<PelloquintSession> weak = session;
    // Empty until the sleep returns, which keeps a body that never got that far apart from a sleep
    // that reported false.
    std::optional<bool> sleptThrough;
    QString titleAfterSleep;
    // The captures are references to locals of this test, so the task must be finished before the
    // test returns; waiting for isFinished() below sees to that.
    platform::TaskHandle running = session->startTask(
        [&](std::shared_ptr<PelloquintSession> self, std::stop_token stop) -> QCoro::Task<> {
            sleptThrough = co_await self->clock().sleep(std::chrono::seconds(1), stop);
            titleAfterSleep = self->scopeTitle();
        });
    // One more timer means that the body has begun and is suspended in its sleep. Only from then
    // on does it hold the session, so letting go earlier would repeat the first half of the test.
    ASSERT_TRUE(processEventsUntil([&] { return m_clock.activeTimerCount() == timersBefore + 1; }));
    QObject scope;
    // The title is set while the body sleeps. The body reads "Trip" after the owner has let go,
    // which shows that it still works on the same live session.
    session->followScope(scope, [] { return QStringLiteral("Trip"); });
    // A running body keeps the session alive.
    session.reset();
    EXPECT_FALSE(weak.expired());
    // The manual clock moves only when told to, so advancing by exactly the one second of the
    // sleep is what wakes the body.
    m_clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return running.isFinished(); }));
    EXPECT_EQ(sleptThrough, true);
    EXPECT_EQ(titleAfterSleep, u"Trip");
    // Waited for and not checked at once, since the last reference may be dropped only after the
    // handle reports the task as finished.
    ASSERT_TRUE(processEventsUntil([&] { return weak.expired(); }));
}

TEST_F(Session, TheLastOwnerOnAnotherThreadLeavesTheTeardownToTheMainThread)
{
    auto session = make();
    std::weak_ptr<PelloquintSession> weak = session;
    QThread* destroyedOn = nullptr;
    // Connected without a context object, the lambda runs directly on whichever thread destroys
    // the session, and so records that thread.
    QObject::connect(session.get(), &QObject::destroyed, [&destroyedOn] { destroyedOn = QThread::currentThread(); });
    // Moving the pointer into the closure leaves the test without an owner, so the reset on the
    // new thread drops the last reference. The lambda is mutable because reset() changes its
    // captured copy.
    std::unique_ptr<QThread> thread(QThread::create([owner = std::move(session)]() mutable { owner.reset(); }));
    thread->start();
    // Waiting blocks the main thread without handling events, so a teardown handed to it can run
    // only in the event loop turns that follow.
    thread->wait();
    // The weak pointer expires as soon as the last reference goes, which can be before the object
    // is destroyed, so the recorded thread is awaited as well.
    ASSERT_TRUE(processEventsUntil([&] { return weak.expired() && destroyedOn; }));
    EXPECT_EQ(destroyedOn, QCoreApplication::instance()->thread());
}

// After a scope's photos are listed, the session asks the library for their
// cloud identities off the main thread and attaches the cloud: only library
// photos are asked, a failing library gives none, and a scope that went
// meanwhile takes nothing.
TEST_F(Session, RefreshingTheCloudIdentityAsksForTheLibraryPhotosAndKeepsOnlyACurrentAnswer)
{
    const struct {
        const char* name;
        bool libraryFails;
        bool stillCurrent;
        bool taken;
        storage::CloudIdentifierMap expected;
    } cases[] = {
        {"an answer for the current scope", false, true, true, {{"LIB-1/L0/001", "CLOUD-1"}}},
        {"a scope that went meanwhile", false, false, false, {}},
        {"a library that fails", true, true, true, {}},
    };
    for (const auto& c : cases) {
        // Shared with the lookup, which runs off the main thread and is moved into the session
        // along with its environment.
        auto asked = std::make_shared<std::vector<std::string>>();
        SessionEnvironment environment = this->environment();
        environment.cloudIdentifierLookup = [asked, fails = c.libraryFails](const std::vector<std::string>& ids) {
            *asked = ids;
            // The IDs are noted before the throw, so the failing row can still check what was
            // asked.
            if (fails)
                throw std::runtime_error("the library is gone");
            std::vector<std::pair<std::string, std::optional<std::string>>> answers;
            // LIB-2 is answered without a cloud identity. The expected map holds only LIB-1, so
            // such an answer leaves no entry.
            for (const std::string& id : ids)
                answers.emplace_back(id, id == "LIB-1/L0/001" ? std::optional<std::string>("CLOUD-1") : std::nullopt);
            return answers;
        };
        const auto session = PelloquintSession::make(QStringLiteral("apple.photos"), nullptr, std::move(environment));
        const sources::DedupAssetList photos{pq::test::LibraryPhoto{"LIB-1/L0/001"}.make(),
                                             pq::test::LibraryPhoto{"LIB-2/L0/001"}.make(),
                                             pq::test::FolderPhoto{.number = 1}.make()};
        // The predicate stands for the scope still being the current one. The result tells whether
        // the answer was taken, not whether the lookup succeeded: a failing library with a current
        // scope gives true and an empty map.
        const bool taken = pq::test::run(session->refreshCloudIdentity(photos, [&c] { return c.stillCurrent; }));
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_EQ(*asked, (std::vector<std::string>{"LIB-1/L0/001", "LIB-2/L0/001"})) << c.name;
        EXPECT_EQ(session->decisions().cloudIdentity().cloudTokenByLocal, c.expected) << c.name;
    }
}

} // namespace
} // namespace pq::session
