/*
 * Opens the real main window over in-memory common services and a stub content model, then checks
 * its size, title, model creation, dialogs and background colour. Each test installs its services
 * in a fresh QML engine before the window is created, and passes the fixture's content controller
 * in under the name "content". One test puts a folder chooser and an alert presenter of its own
 * among the services and drives both until they have answered.
 */
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "app/compositionroot.h"
#include "app/contentcontroller.h"
#include "platform/core/clock.h"
#include "support/eventually.h"
#include "ui/common/commonservices.h"
#include "ui/common/alertpresenter.h"
#include "ui/common/folderchooser.h"
#include "ui/common/qmlsetup.h"
#include "ui/common/theme.h"

namespace {

class MainWindow : public ::testing::Test {
protected:
    // Runs once, before the first test loads any QML, because a Quick Controls style cannot be
    // changed after the controls are loaded.
    static void SetUpTestSuite() { pq::ui::configureQuickControls(true); }

    QQuickWindow* open(QQmlEngine& engine, pq::ui::CommonServices& services)
    {
        return pq::app::createMainWindow(engine, services, {{QStringLiteral("content"), QVariant::fromValue(&m_content)}});
    }

    int m_modelsMade = 0;
    // The model is a bare QObject: the tests only count how often this factory runs and compare
    // the pointer it yields.
    pq::app::ContentController m_content{[this] {
        ++m_modelsMade;
        pq::app::ContentController::Model made;
        made.object = std::make_shared<QObject>();
        return made;
    }};
};

} // namespace

TEST_F(MainWindow, OpensAt1100By720WithTheApplicationsName)
{
    auto services = pq::ui::CommonServices::inMemory(pq::platform::Clock::system());
    QQmlEngine engine;
    services->install(engine);
    QQuickWindow* window = open(engine, *services);
    ASSERT_TRUE(window);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->size(), QSize(1100, 720));
    EXPECT_EQ(window->title(), QStringLiteral("Pelloquintar"));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindow, ItsContentMakesTheBrowserModelOnceWhenItShows)
{
    auto services = pq::ui::CommonServices::inMemory(pq::platform::Clock::system());
    QQmlEngine engine;
    services->install(engine);
    QQuickWindow* window = open(engine, *services);
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Counted before the test itself calls model(), so it was the window, not the reads below,
    // that had the model made.
    EXPECT_EQ(m_modelsMade, 1);
    EXPECT_TRUE(m_content.hasModel());
    // Later reads give the same model.
    QObject* model = m_content.model();
    EXPECT_EQ(m_content.model(), model);
    EXPECT_EQ(m_modelsMade, 1);
}

TEST_F(MainWindow, HoldsTheDialogsOfTheChooserAndThePresenter)
{
    auto services = pq::ui::CommonServices::inMemory(pq::platform::Clock::system());
    pq::ui::FolderChooser chooser(nullptr);
    pq::ui::AlertPresenter presenter(nullptr);
    pq::ui::CommonServices::Parts parts{&services->theme(), &services->defaults(), &services->notifications(), &chooser, &presenter};
    parts.helpState = &services->helpState();
    parts.symbols = &services->symbols();
    parts.keyMonitor = &services->keyMonitor();
    parts.settings = &services->settings();
    // Parts is filled with plain addresses, so the chooser, the presenter and the in-memory
    // services are declared first and outlive both this object and the engine.
    pq::ui::CommonServices real(parts);
    QQmlEngine engine;
    real.install(engine);
    QQuickWindow* window = open(engine, real);
    ASSERT_TRUE(window);

    // Without their dialogs both would answer at once.
    auto alert = presenter.present(QStringLiteral("Title"), QStringLiteral("Message"));
    EXPECT_TRUE(presenter.showing());
    // Must come before the wait below, which blocks until the alert is answered.
    presenter.dismiss();
    QCoro::waitFor(alert);

    auto folder = chooser.chooseFolder(QStringLiteral("Add Folder"), {});
    QObject* dialog = window->findChild<QObject*>(QStringLiteral("folderDialog"));
    ASSERT_TRUE(dialog);
    PQ_ASSERT_EVENTUALLY(dialog->property("visible").toBool());
    QMetaObject::invokeMethod(dialog, "reject");
    EXPECT_EQ(QCoro::waitFor(folder), std::nullopt);
}

TEST_F(MainWindow, TheBackgroundFollowsTheTheme)
{
    auto services = pq::ui::CommonServices::inMemory(pq::platform::Clock::system());
    QQmlEngine engine;
    services->install(engine);
    QQuickWindow* window = open(engine, *services);
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const auto cornerColour = [window] {
        // Below the menu bar.
        const QImage picture = window->grabWindow();
        // Measured in the grabbed picture, which is in device pixels: at a height of 720 this
        // reads the pixel at x 20, y 700.
        return picture.pixelColor(20, picture.height() - 20);
    };
    EXPECT_EQ(cornerColour(), pq::ui::Theme::screenBackgroundLight());
    services->theme().setDark(true);
    EXPECT_EQ(cornerColour(), pq::ui::Theme::screenBackgroundDark());
}
