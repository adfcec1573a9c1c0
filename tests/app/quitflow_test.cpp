// The window's quit over a real session in the test's data folder, while a
// real process (flock(1) under a shell, writing its id as a holder does)
// holds the store's lock: the decisions' save waits; the flow says for whom,
// on the manual clock, and either quits once the holder lets go, saved, or
// quits now, writing and deleting nothing. Input to the window stops as
// quitting begins.
#include <chrono>
#include <optional>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "app/lifecycleclient.h"
#include "app/lifecycleforwarder.h"
#include "app/quitflow.h"
#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "session/pelloquintsession.h"
#include "sources/contracts/photosdedupasset.h"
#include "storage/stores/storefolderlock.h"
#include "support/qtwait.h"
#include "support/sessionsurroundings.h"

namespace {

using namespace std::chrono_literals;
using pq::app::FlushStep;
using pq::app::LifecycleClient;
using pq::app::LifecycleForwarder;
using pq::app::QuitFlow;
using pq::storage::StoreFolderLock;

class SessionContent : public LifecycleClient {
public:
    explicit SessionContent(std::shared_ptr<pq::session::PelloquintSession> session)
        : m_session(std::move(session))
    {
    }
    void handleAppBecameActive() override {}
    std::vector<FlushStep> flushSteps() override { return pq::app::sessionFlushSteps(m_session); }

private:
    std::shared_ptr<pq::session::PelloquintSession> m_session;
};

// Another process holding the store's lock until it is ended.
class OtherProcess {
public:
    explicit OtherProcess(const QString& folder)
    {
        const QString lock = QDir(folder).filePath(StoreFolderLock::fileName);
        m_process.setProgram(QStringLiteral("/bin/sh"));
        m_process.setArguments({QStringLiteral("-c"),
                                QStringLiteral("exec 9<>\"$0\" && flock 9 && printf '%d\\n' $$ >\"$0\" && echo held "
                                               "&& exec sleep 600"),
                                lock});
        m_process.start();
    }
    ~OtherProcess() { end(); }

    bool holds()
    {
        if (!m_process.waitForStarted())
            return false;
        return pq::test::processEventsUntil(
            [&] {
                m_output += m_process.readAllStandardOutput();
                return m_output.contains("held");
            },
            30000);
    }
    qint64 pid() const { return m_process.processId(); }
    void end()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

// A window that counts the keys that reach it.
class CountingWindow : public QWindow {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

class QuitWhileHeld : public ::testing::Test, protected pq::test::SessionSurroundings {
protected:
    ~QuitWhileHeld() override
    {
        if (m_other)
            m_other->end();
        StoreFolderLock::giveUpWaits(false);
        const std::weak_ptr<pq::session::PelloquintSession> weak = m_session;
        m_session.reset();
        EXPECT_TRUE(pq::test::processEventsUntil([&] { return weak.expired(); }, 20000));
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

    QString decisionsPath() const
    {
        return storeFolders().applicationSupport + QStringLiteral("/Cache/%1/review-decisions.json").arg(m_sourceId);
    }

    QByteArray decisionsFile() const
    {
        QFile file(decisionsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A session whose stored state is known, one reject saved and a second
    // one still to save; then another process takes the store.
    void SetUp() override
    {
        m_sourceId = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_session = pq::session::PelloquintSession::make(m_sourceId, nullptr, environment());
        const auto a = photo("held-a");
        m_b = photo("held-b");
        m_hydration.emplace(m_session->decisions().hydrate({a, m_b}));
        ASSERT_TRUE(pq::test::processEventsUntil(
            [&] { return m_session->decisions().persistence()->knowsStoredState(); }));
        m_session->decisions().store()->reject(a);
        m_saving.emplace(m_session->decisions().persistence()->saveNow());
        ASSERT_TRUE(pq::test::processEventsUntil([&] { return decisionsFile().contains("held-a"); }));
        m_before = decisionsFile();

        m_other = std::make_unique<OtherProcess>(storeFolders().root());
        ASSERT_TRUE(m_other->holds());
        m_holder = QStringLiteral("another Pelloquintar process (process %1)").arg(m_other->pid());
        m_session->decisions().store()->reject(m_b);
    }

    QString m_sourceId;
    std::shared_ptr<pq::session::PelloquintSession> m_session;
    std::optional<QCoro::Task<>> m_hydration;
    std::optional<QCoro::Task<>> m_saving;
    std::shared_ptr<pq::sources::PhotosDedupAsset> m_b;
    QByteArray m_before;
    std::unique_ptr<OtherProcess> m_other;
    QString m_holder;
};

TEST_F(QuitWhileHeld, WaitsForTheHolderThenSavesAndQuits)
{
    SessionContent content(m_session);
    LifecycleForwarder lifecycle(content);
    int quits = 0;
    QuitFlow flow(lifecycle, m_clock, [&] { ++quits; });
    CountingWindow window;
    flow.gate(&window);
    QKeyEvent before(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    QCoreApplication::sendEvent(&window, &before);
    EXPECT_EQ(window.keys, 1);

    flow.requestQuit();
    EXPECT_TRUE(flow.isQuitting());
    // Nothing the user does reaches the window now.
    QKeyEvent during(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
    QCoreApplication::sendEvent(&window, &during);
    EXPECT_EQ(window.keys, 1);

    ASSERT_TRUE(pq::test::processEventsUntil([&] { return flow.isWaiting(); }, 30000)) << "the save never waited";
    EXPECT_EQ(flow.holder(), m_holder);
    EXPECT_TRUE(flow.text().contains(m_holder)) << flow.text().toStdString();
    m_clock.advance(60s);
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(flow.isFinished());

    m_other->end();
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return quits == 1; }, 30000)) << "quitting never ended";
    EXPECT_EQ(flow.outcome(), QStringLiteral("Quit after waiting 60 s for %1 to let the store go: everything saved")
                                  .arg(m_holder));
    EXPECT_TRUE(decisionsFile().contains("held-b"));
    // The quit's flush was the final one: quitting returns at once.
    EXPECT_TRUE(lifecycle.handleAboutToQuit());
    EXPECT_EQ(lifecycle.runningFlushes(), 0);
}

TEST_F(QuitWhileHeld, QuitNowWritesAndDeletesNothing)
{
    SessionContent content(m_session);
    LifecycleForwarder lifecycle(content);
    int quits = 0;
    QuitFlow flow(lifecycle, m_clock, [&] { ++quits; });
    flow.requestQuit();
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return flow.isWaiting(); }, 30000)) << "the save never waited";
    m_clock.advance(12s);

    flow.quitNow();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(flow.isFinished());
    EXPECT_FALSE(flow.isWaiting());
    EXPECT_EQ(flow.outcome(),
              QStringLiteral("Quit without saving after waiting 12 s for %1 to let the store go: the review decisions "
                             "not yet saved are left in the journal beside it, for the next start")
                  .arg(m_holder));
    // Asked twice, it quits once.
    flow.quitNow();
    flow.requestQuit();
    EXPECT_EQ(quits, 1);

    // The application's own final flush does not wait for the holder
    // either, which still holds the store.
    EXPECT_TRUE(lifecycle.handleAboutToQuit(1s));
    EXPECT_EQ(lifecycle.runningFlushes(), 0);
    EXPECT_EQ(decisionsFile(), m_before);
}

} // namespace
