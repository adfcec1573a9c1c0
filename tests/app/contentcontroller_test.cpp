/*
 * Drives a ContentController through factories whose products can be watched: how often a model is
 * made, when it is told of an activation and when its teardown runs. The fixture's factory builds
 * a real session and keeps a reference of its own, so a test can reach the decisions behind the
 * model. Events go in through lifecycle(), and results are read from counters, the flushFinished
 * signal or the decisions file. The model comes into being at the first model() call, so a test
 * that needs the session makes that call first.
 */
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "app/contentcontroller.h"
#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "platform/power/fakepowermonitor.h"
#include "session/pelloquintsession.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/folders/folderimagemetadata.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "support/qtwait.h"
#include "support/sessionsurroundings.h"

namespace {

using pq::app::ContentController;
using pq::app::LifecycleForwarder;

// A model over a real session in the test's data folder; `active` counts
// the model's handleAppBecameActive().
class ContentOverSession : public ::testing::Test, protected pq::test::SessionSurroundings {
protected:
    ContentOverSession() { m_power.setPowerSupplies(pq::platform::FakePowerMonitor::desktopOnMains()); }

    // The controller goes first because its model shares the session, then the fixture drops its
    // own reference. Expiry is awaited rather than checked at once, which lets a holder go that
    // needs further turns of the event loop.
    ~ContentOverSession() override
    {
        m_content.reset();
        const std::weak_ptr<pq::session::PelloquintSession> weak = m_session;
        m_session.reset();
        EXPECT_TRUE(pq::test::processEventsUntil([&] { return weak.expired(); }, 20000));
    }

    ContentController::ModelFactory factory()
    {
        return [this] {
            ++m_made;
            m_session = pq::session::PelloquintSession::make(QStringLiteral("content.test"), nullptr, environment());
            ContentController::Model made;
            made.object = std::make_shared<QObject>();
            made.handleAppBecameActive = [this] { ++m_active; };
            made.session = m_session;
            return made;
        };
    }

    static std::shared_ptr<pq::sources::PhotosDedupAsset> photo(const std::string& id)
    {
        pq::sources::PhotoLibraryAsset a;
        a.localIdentifier = id;
        a.creationDate = pq::kit::Date{1.7e9};
        return pq::sources::PhotosDedupAsset::make(std::move(a));
    }

    // An unreadable or absent file gives empty bytes, so it simply contains no id. The folder name
    // in the path is the id the factory passes to make(); change both together.
    QByteArray decisionsFile() const
    {
        QFile file(storeFolders().applicationSupport + QStringLiteral("/Cache/content.test/review-decisions.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::shared_ptr<pq::session::PelloquintSession> m_session;
    int m_made = 0;
    int m_active = 0;
    // Declared last, so the counters and the session pointer its factory writes to are ready
    // before it and outlive it.
    std::unique_ptr<ContentController> m_content = std::make_unique<ContentController>(factory());
};

TEST_F(ContentOverSession, BeforeTheModelExistsNoEventMakesItOrDoesAnything)
{
    QSignalSpy flushes(&m_content->lifecycle(), &LifecycleForwarder::flushFinished);
    m_content->lifecycle().handleApplicationStateChanged(Qt::ApplicationActive);
    m_content->lifecycle().handleApplicationStateChanged(Qt::ApplicationHidden);
    EXPECT_TRUE(m_content->lifecycle().handleAboutToQuit());
    // Gives work queued by the events a turn, so a model made late would still show in the
    // counters.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_made, 0);
    EXPECT_EQ(m_active, 0);
    EXPECT_FALSE(m_content->hasModel());
}

// The test never hands the monitor to the forwarder itself. The count going from 1 to 2 shows that
// making the model was enough to have it followed.
TEST_F(ContentOverSession, TheModelIsMadeOnceAndItsPowerMonitorFollowed)
{
    QObject* model = m_content->model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(m_content->model(), model);
    EXPECT_EQ(m_made, 1);
    EXPECT_EQ(m_content->session(), m_session);

    m_content->lifecycle().handleApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(m_active, 1);
    // Low-power mode switched while in the foreground: at once.
    m_power.setLowPowerModeEnabled(true);
    EXPECT_EQ(m_active, 2);
}

TEST_F(ContentOverSession, LeavingTheForegroundSavesTheSessionsDecisions)
{
    m_content->model();
    const auto a = photo("content-a");
    auto hydration = m_session->decisions().hydrate({a});
    // Puts the reject after the load, so the decision is made over a known stored state.
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return m_session->decisions().persistence()->knowsStoredState(); }));
    m_session->decisions().store()->reject(a);

    // Set up before the event, so the finish cannot be missed.
    QSignalSpy flushes(&m_content->lifecycle(), &LifecycleForwarder::flushFinished);
    m_content->lifecycle().handleApplicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(flushes.wait(10000));
    EXPECT_TRUE(decisionsFile().contains("content-a"));
}

TEST(Content, AFactoryThatMakesNoModelLeavesTheViewWithNone)
{
    ContentController content(ContentController::ModelFactory{});
    EXPECT_EQ(content.model(), nullptr);
    EXPECT_FALSE(content.hasModel());
    EXPECT_TRUE(content.lifecycle().handleAboutToQuit());
}

} // namespace

TEST(Content, TheModelsTeardownRunsOnceWhenTheContentGoesAndNotBefore)
{
    // These outlive the inner block, because the teardown writes to them while the controller is
    // being destroyed.
    int teardowns = 0;
    auto model = std::make_shared<QObject>();
    std::weak_ptr<QObject> watched = model;
    bool modelAliveAtTeardown = false;
    {
        ContentController content([&] {
            ContentController::Model made;
            made.object = model;
            made.teardown = [&] {
                ++teardowns;
                modelAliveAtTeardown = !watched.expired();
            };
            return made;
        });
        ASSERT_NE(content.model(), nullptr);
        // Leaves the made model as the remaining owner, so the expiry checked at the end depends
        // on the controller letting go.
        model.reset();
        EXPECT_EQ(teardowns, 0);
    }
    EXPECT_EQ(teardowns, 1);
    EXPECT_TRUE(modelAliveAtTeardown);
    EXPECT_TRUE(watched.expired());
}
