/*
 * Follows application events through a LifecycleForwarder to the LifecycleClient behind it.
 * Becoming active or a power change asks the client to recompute; leaving the foreground or
 * quitting asks it for named steps, which run one after another. The first tests use a client that
 * logs each request, so order and timing can be read from the log; the later ones run
 * sessionFlushSteps() on a real session and read the files it leaves. A flush started by a state
 * change needs the event loop to go on, so tests wait for it, while handleAboutToQuit() waits by
 * itself.
 */
#include <chrono>
#include <stdexcept>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include "app/lifecycleclient.h"
#include "app/lifecycleforwarder.h"
#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "platform/power/fakepowermonitor.h"
#include "session/dedupcachefront.h"
#include "session/pelloquintsession.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/folders/folderimagemetadata.h"
#include "stats/store/cleanupstatsstore.h"
#include "stats/store/dualcleanupstatsstore.h"
#include "stats/upload/cleanupstatsclient.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "support/qtwait.h"
#include "support/sessionsurroundings.h"

namespace {

using pq::app::FlushStep;
using pq::app::LifecycleClient;
using pq::app::LifecycleForwarder;

// Suspends the caller until the event loop fires a zero timer, so the code after the await does
// not run in the stack that started the step. The timer lives in the coroutine's frame and so
// survives the suspension.
QCoro::Task<> nextTurn()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

// The window's content, recording what the forwarder asks of it. Each step
// of its flush logs its beginning and, after a turn of the event loop, its
// end; a step named in `failing` throws instead of ending.
class FakeContent : public LifecycleClient {
public:
    void handleAppBecameActive() override { log.append(QStringLiteral("active")); }

    // Logs the request at once, but the steps only when they run, which lets a test tell asking
    // for a flush from running it. The steps hold a pointer to this object, so it must outlive
    // every flush.
    std::vector<FlushStep> flushSteps() override
    {
        log.append(QStringLiteral("flush"));
        std::vector<FlushStep> steps;
        for (const char* name : names)
            steps.push_back({name, [this, name]() -> QCoro::Task<> {
                                 // The body uses its captures again after the suspension and
                                 // reaches them through the lambda object, so whoever runs the
                                 // step must keep it until the task has ended.
                                 log.append(QStringLiteral("begin ") + QLatin1String(name));
                                 co_await nextTurn();
                                 // Thrown after the suspension, so the error reaches the forwarder
                                 // through the awaited task and not from the call that starts the
                                 // step.
                                 if (failing == QLatin1String(name))
                                     throw std::runtime_error("disk full");
                                 log.append(QStringLiteral("end ") + QLatin1String(name));
                             }});
        return steps;
    }

    QStringList log;
    std::vector<const char*> names{"decisions", "cache", "cloud"};
    QString failing;
};

// Each end comes before the next beginning, so steps that overlapped or changed places would not
// match.
const QStringList wholeFlush{QStringLiteral("begin decisions"), QStringLiteral("end decisions"), QStringLiteral("begin cache"),
                             QStringLiteral("end cache"), QStringLiteral("begin cloud"), QStringLiteral("end cloud")};

struct StateCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // letters and digits.
    const char* name;
    Qt::ApplicationState state;
    // The complete log; an empty list means the client is asked for nothing.
    QStringList expected;
};

class LifecycleTable : public ::testing::TestWithParam<StateCase> {};

TEST_P(LifecycleTable, EachStateHasItsAction)
{
    const StateCase& c = GetParam();
    FakeContent content;
    LifecycleForwarder forwarder(content);
    QSignalSpy finished(&forwarder, &LifecycleForwarder::flushFinished);
    forwarder.handleApplicationStateChanged(c.state);
    // A flush is started, not awaited: none of its steps has begun.
    for (const QString& entry : content.log)
        EXPECT_FALSE(entry.startsWith(QStringLiteral("begin"))) << entry.toStdString();
    // Only a flush emits the signal. The other cases get one pass of the event loop, so that a
    // flush started by mistake would reach the log.
    if (c.expected.contains(QStringLiteral("flush")))
        ASSERT_TRUE(finished.wait(5000));
    else
        QCoreApplication::processEvents();
    EXPECT_EQ(content.log, c.expected);
    EXPECT_EQ(forwarder.runningFlushes(), 0);
}

QStringList flushed()
{
    return QStringList{QStringLiteral("flush")} + wholeFlush;
}

INSTANTIATE_TEST_SUITE_P(
    States, LifecycleTable,
    ::testing::Values(StateCase{"Active", Qt::ApplicationActive, {QStringLiteral("active")}},
                      StateCase{"Inactive", Qt::ApplicationInactive, flushed()},
                      StateCase{"Hidden", Qt::ApplicationHidden, flushed()},
                      StateCase{"Suspended", Qt::ApplicationSuspended, flushed()},
                      // No state of Qt's, but a value the type can hold.
                      StateCase{"Unknown", static_cast<Qt::ApplicationState>(0x3), {}}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST(Lifecycle, APowerChangeRecomputesAtOnce)
{
    FakeContent content;
    LifecycleForwarder forwarder(content);
    pq::platform::FakePowerMonitor power;
    forwarder.watchPower(power);
    forwarder.watchPower(power);
    power.setLowPowerModeEnabled(true);
    // One entry although the monitor was handed over twice: watching it again adds no second
    // connection. The check follows the change without a turn of the event loop, so the call has
    // to be direct.
    EXPECT_EQ(content.log, QStringList{QStringLiteral("active")});

    // Another monitor replaces the first.
    pq::platform::FakePowerMonitor other;
    forwarder.watchPower(other);
    // Switching off is a change too. Were the first monitor still followed, the log would end with
    // three entries instead of two.
    power.setLowPowerModeEnabled(false);
    other.setLowPowerModeEnabled(true);
    EXPECT_EQ(content.log, (QStringList{QStringLiteral("active"), QStringLiteral("active")}));
}

// The steps wait on timers, yet the test never turns the event loop: handleAboutToQuit() has to do
// so itself until the last step has ended.
TEST(Lifecycle, QuittingRunsTheFlushToItsEndBeforeReturning)
{
    FakeContent content;
    LifecycleForwarder forwarder(content);
    EXPECT_TRUE(forwarder.handleAboutToQuit());
    EXPECT_EQ(content.log, flushed());
    EXPECT_EQ(forwarder.runningFlushes(), 0);
}

TEST(Lifecycle, QuittingGivesUpAfterItsLimit)
{
    bool release = false;
    // A step that never ends while the limit runs.
    struct Hanging : LifecycleClient {
        bool& release;
        explicit Hanging(bool& r) : release(r) {}
        void handleAppBecameActive() override {}
        std::vector<FlushStep> flushSteps() override
        {
            // Looks at the flag once per turn and yields in between, so the event loop stays free
            // and the quit limit can expire.
            return {{"hanging", [this]() -> QCoro::Task<> {
                         while (!release)
                             co_await nextTurn();
                     }}};
        }
    } hanging(release);
    LifecycleForwarder quitting(hanging);
    // False tells that the limit passed first. The flush is not cancelled by that and still counts
    // as running.
    EXPECT_FALSE(quitting.handleAboutToQuit(std::chrono::milliseconds(50)));
    // The suspended step refers to the flag and the client, both locals of this test, so it is let
    // go and awaited before they are destroyed.
    release = true;
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return quitting.runningFlushes() == 0; }));
}

TEST(Lifecycle, AFailedStepDoesNotStopTheNext)
{
    FakeContent content;
    content.failing = QStringLiteral("cache");
    LifecycleForwarder forwarder(content);
    // True although a step threw: the result says that the flush came to its end in time, not that
    // each step succeeded. The log shows "begin cache" without its end, and then the cloud step as
    // usual.
    EXPECT_TRUE(forwarder.handleAboutToQuit());
    EXPECT_EQ(content.log, (QStringList{QStringLiteral("flush"), QStringLiteral("begin decisions"), QStringLiteral("end decisions"),
                                        QStringLiteral("begin cache"), QStringLiteral("begin cloud"), QStringLiteral("end cloud")}));
}

TEST(Lifecycle, TwoEventsInARowStartTwoFlushes)
{
    FakeContent content;
    LifecycleForwarder forwarder(content);
    QSignalSpy finished(&forwarder, &LifecycleForwarder::flushFinished);
    forwarder.handleApplicationStateChanged(Qt::ApplicationInactive);
    forwarder.handleApplicationStateChanged(Qt::ApplicationHidden);
    // Neither flush has had a turn of the event loop yet, so both are still counted. The second
    // event neither joins the first flush nor waits for it.
    EXPECT_EQ(forwarder.runningFlushes(), 2);
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return finished.count() == 2; }));
    // The client is asked anew for each flush, so the second one sees the state of its own moment.
    EXPECT_EQ(content.log.count(QStringLiteral("flush")), 2);
    EXPECT_EQ(content.log.count(QStringLiteral("end cloud")), 2);
    // Each flush keeps its own order.
    EXPECT_LT(content.log.indexOf(QStringLiteral("end decisions")), content.log.indexOf(QStringLiteral("begin cache")));
}

TEST(Lifecycle, AttachedToTheApplicationItFollowsItsStateSignal)
{
    FakeContent content;
    LifecycleForwarder forwarder(content);
    // Needs a QGuiApplication, so the test program must have made one before the tests run.
    forwarder.attachToApplication(*qGuiApp);
    // The offscreen platform reports its state through the same signal.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(content.log, QStringList{QStringLiteral("active")});
}

// ---- Over a real session in the test's temporary data folder.

class SessionFlush : public ::testing::Test, protected pq::test::SessionSurroundings {
protected:
    SessionFlush() { m_power.setPowerSupplies(pq::platform::FakePowerMonitor::desktopOnMains()); }

    // The test body's own references are gone by now, so the fixture's is given up last. Whatever
    // work still holds the session gets turns of the event loop to finish before the data folder
    // goes.
    ~SessionFlush() override
    {
        const std::weak_ptr<pq::session::PelloquintSession> weak = m_session;
        m_session.reset();
        EXPECT_TRUE(pq::test::processEventsUntil([&] { return weak.expired(); }, 20000));
    }

    // Stored in the fixture so that the destructor can await its end. One call per test: a second
    // would replace the first session, whose end nobody would then await.
    std::shared_ptr<pq::session::PelloquintSession> make(const QString& sourceId)
    {
        m_session = pq::session::PelloquintSession::make(sourceId, nullptr, environment());
        return m_session;
    }

    static std::shared_ptr<pq::sources::PhotosDedupAsset> photo(const std::string& id)
    {
        pq::sources::PhotoLibraryAsset a;
        a.localIdentifier = id;
        a.creationDate = pq::kit::Date{1.7e9};
        a.pixelWidth = 4032;
        a.pixelHeight = 3024;
        return pq::sources::PhotosDedupAsset::make(std::move(a));
    }

    // Gives empty bytes when the file cannot be opened, so a check that an id is absent holds both
    // before the first save and for a file without that id.
    QByteArray decisionsFile(const QString& sourceId) const
    {
        QFile file(storeFolders().applicationSupport
                   + QStringLiteral("/Cache/%1/review-decisions.json").arg(sourceId));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::shared_ptr<pq::session::PelloquintSession> m_session;
};

// The content as the window has it: one session, and the statistics store
// when given.
class SessionContent : public LifecycleClient {
public:
    explicit SessionContent(std::shared_ptr<pq::session::PelloquintSession> session,
                            pq::stats::CleanupStatsStore* statistics = nullptr)
        : m_session(std::move(session))
        , m_statistics(statistics)
    {
    }
    void handleAppBecameActive() override {}
    // Built afresh at each request from the session held here.
    std::vector<FlushStep> flushSteps() override { return pq::app::sessionFlushSteps(m_session, m_statistics); }

private:
    std::shared_ptr<pq::session::PelloquintSession> m_session;
    // Borrowed, so the store must outlive this object. Null leaves the statistics step out.
    pq::stats::CleanupStatsStore* m_statistics;
};

TEST_F(SessionFlush, ARejectStagedJustBeforeQuittingIsOnDiskWhenQuittingReturns)
{
    const QString sourceId = QStringLiteral("lifecycle.quit");
    auto session = make(sourceId);
    // The result store brings a step of its own, so the count of three below depends on it.
    ASSERT_NE(session->dedupCache().store(), nullptr);
    const auto a = photo("quit-a");
    const auto b = photo("quit-b");
    // The browser's first load: afterwards the stored state is known.
    auto hydration = session->decisions().hydrate({a, b});
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return session->decisions().persistence()->knowsStoredState(); }));

    SessionContent content(session);
    LifecycleForwarder forwarder(content);
    EXPECT_EQ(pq::app::sessionFlushSteps(session).size(), 3u);

    session->decisions().store()->reject(a);
    // The debounced save waits on the manual clock, which never moves here.
    ASSERT_TRUE(session->decisions().store()->isSaveScheduled());
    EXPECT_FALSE(decisionsFile(sourceId).contains("quit-a"));
    // With the clock standing still the scheduled save cannot come due, so only the flush can have
    // put the reject on disk.
    EXPECT_TRUE(forwarder.handleAboutToQuit());
    EXPECT_TRUE(decisionsFile(sourceId).contains("quit-a"));
}

TEST_F(SessionFlush, TwoFlushesInARowLeaveTheLatestDecisionsStored)
{
    const QString sourceId = QStringLiteral("lifecycle.twice");
    auto session = make(sourceId);
    const auto a = photo("twice-a");
    const auto b = photo("twice-b");
    auto hydration = session->decisions().hydrate({a, b});
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return session->decisions().persistence()->knowsStoredState(); }));

    SessionContent content(session);
    LifecycleForwarder forwarder(content);
    QSignalSpy finished(&forwarder, &LifecycleForwarder::flushFinished);
    session->decisions().store()->reject(a);
    forwarder.handleApplicationStateChanged(Qt::ApplicationInactive);
    // The first flush has been started but none of its steps has begun, so this reject falls
    // between the two events without a turn of the event loop.
    session->decisions().store()->reject(b);
    forwarder.handleApplicationStateChanged(Qt::ApplicationHidden);
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return finished.count() == 2; }));
    // Read only after both flushes have finished: whichever wrote last must have left both ids in
    // the file, not just the one known at its event.
    const QByteArray stored = decisionsFile(sourceId);
    EXPECT_TRUE(stored.contains("twice-a"));
    EXPECT_TRUE(stored.contains("twice-b"));
}

TEST_F(SessionFlush, WithoutAResultStoreOnlyTheDecisionsAndTheCacheStepRunWithoutError)
{
    QTemporaryDir dir;
    // A plain file where a folder is expected: nothing can be created below it, whatever rights
    // the test runs with, so the session gets no result store.
    const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The local variable hides the member function of the same name, hence the explicit this.
    pq::session::SessionEnvironment environment = this->environment();
    environment.folders = pq::platform::StoreFolders::below(blocker);

    // Made directly because make() would use the unchanged surroundings; still kept in the fixture
    // for its destructor.
    m_session = pq::session::PelloquintSession::make(QStringLiteral("lifecycle.nostore"), nullptr, std::move(environment));
    auto session = m_session;
    ASSERT_EQ(session->dedupCache().store(), nullptr);
    const auto steps = pq::app::sessionFlushSteps(session);
    ASSERT_EQ(steps.size(), 2u);
    // The decisions come before the cache, so a quit cut short by its limit has begun with what
    // the user chose.
    EXPECT_STREQ(steps[0].name, "review decisions save");
    EXPECT_STREQ(steps[1].name, "dedup cache save");

    session->decisions().store()->reject(photo("nostore-a"));
    SessionContent content(session);
    LifecycleForwarder forwarder(content);
    // The folders still cannot be made, and quitting is nevertheless reported as finished in time.
    EXPECT_TRUE(forwarder.handleAboutToQuit());
}

// A commit counted just before quitting, whose statistics save is slow to
// reach the disk: quitting returns once it is there.
TEST_F(SessionFlush, QuittingWaitsForTheStatisticsSave)
{
    class SlowDisk : public pq::platform::FileOps {
    public:
        // Delays the sync by 300 ms and then does the real one, which leaves a clear gap in which
        // a quit that did not wait would return too early.
        int fsync(int fd) override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return FileOps::fsync(fd);
        }
    } slow;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("cleanup-stats.json"));
    auto defaults = pq::platform::DefaultsStore::inMemory();
    pq::stats::CleanupStatsClient client(*defaults);
    pq::stats::CleanupStatsStore statistics(
        file, pq::stats::DualCleanupStatsStore::make(folder.path(), pq::storage::SyncedFolder(),
                                                     pq::platform::Clock::system(), slow),
        client, pq::platform::Clock::system());
    // Lets the store's opening work end first, so that the writing checked after quitting belongs
    // to the commit below.
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return statistics.isIdle(); }));
    auto session = make(QStringLiteral("lifecycle.statistics"));
    // Three steps for a session with a result store, and one more for the statistics.
    EXPECT_EQ(pq::app::sessionFlushSteps(session, &statistics).size(), 4u);

    const pq::stats::CleanupContribution removed{"p1", pq::stats::CleanupSourceKind::localFolders, "2026-03-01",
                                                 std::nullopt, std::nullopt, 100};
    statistics.recordCommit({removed}, {"p1"}, std::nullopt, pq::stats::CleanupDisposition::trashed,
                            pq::kit::Date{1.77e9});
    SessionContent content(session, &statistics);
    LifecycleForwarder forwarder(content);
    EXPECT_TRUE(forwarder.handleAboutToQuit());
    EXPECT_FALSE(statistics.isWritingFiles());
    // Opened afresh from disk, so the check does not rest on what the store holds in memory.
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("\"trashed\""));
}

// A missing session is allowed and gives an empty list, so a client without one has nothing to
// flush.
TEST(Lifecycle, NoSessionNoSteps)
{
    EXPECT_TRUE(pq::app::sessionFlushSteps(nullptr).empty());
}

} // namespace
