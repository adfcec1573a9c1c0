/*
 * Runs the browser's content over a whole composed graph whose settings, clock, power and folders
 * belong to the test. The tests ask which model and session the factory gives, how the session's
 * budget follows the power monitor, and when a window comes with the model. A session may outlive
 * its content for a while, so the teardown drops the content and then runs events until the
 * session is gone.
 */
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "app/browsermodelfactory.h"
#include "app/composition/composition.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "platform/core/notificationcenter.h"
#include "platform/desktop/recordingdesktopservices.h"
#include "platform/power/fakepowermonitor.h"
#include "session/pelloquintsession.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "support/qtwait.h"
#include "support/storefolders.h"
#include "ui/common/settings.h"
#include "ui/browser/librarybrowsermodel.h"
#include "ui/common/scriptedalertpresenter.h"
#include "ui/common/scriptedfolderchooser.h"

namespace {

using pq::app::ContentController;

// The browser's model as the window makes it, over stores in the test's
// temporary folders.
class BrowserModelFactory : public ::testing::Test {
protected:
    // Member initialisers run before this body, so the graph and the content already exist when
    // the supplies are set.
    BrowserModelFactory() { m_power.setPowerSupplies(pq::platform::FakePowerMonitor::desktopOnMains()); }

    ~BrowserModelFactory() override
    {
        // Watched weakly, since a shared pointer here would itself keep the session alive. The
        // wait belongs in the destructor's body: the graph, the power monitor and the folders are
        // destroyed only after it. Without content the pointer is empty and counts as expired at
        // once.
        std::weak_ptr<pq::session::PelloquintSession> session = m_content ? m_content->session() : nullptr;
        m_content.reset();
        EXPECT_TRUE(pq::test::processEventsUntil([&] { return session.expired(); }, 20000));
    }

    pq::test::OwnStoreFolders m_folders;
    std::unique_ptr<pq::platform::DefaultsStore> m_defaults = pq::platform::DefaultsStore::inMemory();
    pq::platform::FakePowerMonitor m_power;
    pq::platform::ManualClock m_clock;
    pq::platform::RecordingDesktopServices m_desktop;
    // Declared after the defaults, clock, power monitor and desktop services it is given, so that
    // it is destroyed before them.
    std::unique_ptr<pq::app::Composition> m_graph = pq::app::compose({.settingsStore = *m_defaults,
                                                                       .clock = m_clock,
                                                                       .power = m_power,
                                                                       .storeFolders = m_folders.folders(),
                                                                       .syncedFolder = m_folders.syncedFolder(),
                                                                       .desktop = &m_desktop,
                                                                       .recordStatistics = false});
    pq::ui::Settings m_settings{*m_defaults, m_clock};
    std::unique_ptr<ContentController> m_content =
        std::make_unique<ContentController>(pq::app::browserModelFactory({.graph = *m_graph, .settings = m_settings}));
};

TEST_F(BrowserModelFactory, MakesTheLibraryBrowserModelWithItsPhotoLibrarySession)
{
    // The cast gives null for a model of another type, and the assertion then stops the test
    // before the model is used.
    auto* model = qobject_cast<pq::ui::browser::LibraryBrowserModel*>(m_content->model());
    ASSERT_NE(model, nullptr);
    ASSERT_NE(m_content->session(), nullptr);
    EXPECT_EQ(m_content->session(), model->pelloquintSession());
    EXPECT_EQ(m_content->session()->cacheSourceId(), QStringLiteral("apple.photos"));
}

TEST_F(BrowserModelFactory, ALowPowerSwitchRepublishesTheBudgetAtOnce)
{
    ASSERT_NE(m_content->model(), nullptr);
    const auto& session = m_content->session();
    EXPECT_EQ(session->scan().powerBudget(), pq::session::PowerBudget::unlimited);
    // The monitor of the session is the one the content follows.
    m_power.setLowPowerModeEnabled(true);
    // No events run between the switch and this check, so the new budget must be set within the
    // call itself.
    EXPECT_EQ(session->scan().powerBudget(), pq::session::PowerBudget::constrained);
    m_power.setLowPowerModeEnabled(false);
    m_content->lifecycle().handleApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(session->scan().powerBudget(), pq::session::PowerBudget::unlimited);
}

TEST_F(BrowserModelFactory, WithTheWindowsServicesItMakesTheWindowOverTheModel)
{
    EXPECT_EQ(m_content->browserWindow(), nullptr) << "without the dialogs no window is made";

    pq::ui::ScriptedFolderChooser chooser(nullptr);
    pq::ui::ScriptedAlertPresenter alerts(nullptr);
    // A second content over the same graph, beside the fixture's. The dialogs are passed as plain
    // pointers and declared before it, so they outlive it.
    auto content = std::make_unique<ContentController>(pq::app::browserModelFactory(
        {.graph = *m_graph, .settings = m_settings, .chooser = &chooser, .alerts = &alerts}));
    pq::ui::browser::BrowserWindowController* window = content->browserWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->model(), content->model());
    EXPECT_EQ(content->browserWindow(), window) << "made once, with the model";

    // The fixture's destructor watches only its own content's session, so this one is waited for
    // here, while the dialogs still exist.
    std::weak_ptr<pq::session::PelloquintSession> session = content->session();
    content.reset();
    EXPECT_TRUE(pq::test::processEventsUntil([&] { return session.expired(); }, 20000));
}

} // namespace
