// The window's settings and statistics sheets as the composition root hands
// them in. The statistics sheet draws a chart, which needs a QApplication:
// this runner has a QGuiApplication, so only its model's hand-over is
// checked here (the sheet itself is tested in tests/ui/stats).
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "app/compositionroot.h"
#include "ui/common/qmlsetup.h"
#include "ui/settings/settingscontroller.h"
#include "ui/stats/statsscreenmodel.h"

namespace {

class ScreenSheets : public ::testing::Test {
protected:
    // Once per process: the window tests beside these may have done it.
    static void SetUpTestSuite()
    {
        if (QQuickStyle::name().isEmpty())
            pq::ui::configureQuickControls(true);
    }
};

TEST_F(ScreenSheets, TheWindowHoldsTheControllerAndTheModelAndShowsSettings)
{
    pq::app::CompositionRoot root;
    QQmlEngine engine;
    QQuickWindow* window = root.openWindow(engine);
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->property("settings").value<pq::settings::SettingsController*>(), &root.settings());
    EXPECT_EQ(window->property("statistics").value<pq::statsui::StatsScreenModel*>(), &root.statistics());

    ASSERT_TRUE(QMetaObject::invokeMethod(window, "showSettings"));
    auto* sheet = window->property("settingsSheet").value<QObject*>();
    ASSERT_TRUE(sheet);
    QTRY_VERIFY(sheet->property("opened").toBool());
    // Without a browser model there is no session: no sources to list.
    EXPECT_TRUE(root.settings().destinationRows().isEmpty());

    QMetaObject::invokeMethod(sheet, "close");
    QTRY_VERIFY(!sheet->property("visible").toBool());
    // Shown again, it is the same sheet.
    ASSERT_TRUE(QMetaObject::invokeMethod(window, "showSettings"));
    EXPECT_EQ(window->property("settingsSheet").value<QObject*>(), sheet);
    QTRY_VERIFY(sheet->property("opened").toBool());
}

} // namespace
