// Escape closes every card and sheet the window shows with a Close, a Done
// or a button that ends it, as that button would, and only the top one:
// each opened the way a user opens it, then Escape pressed on the window.
#include "tests/window/windowfixture.h"

namespace pq::test::window {
namespace {

class EscapeCloses : public WindowTest {
protected:
    // The open popup of that QML type or object name, or null.
    QObject* openSheet(const QString& name) const
    {
        return find([&](QObject* o) {
            return (typeName(o) == name || o->objectName() == name) && o->property("opened").toBool()
                && o->property("visible").toBool();
        });
    }

    void openSettings()
    {
        ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("viewOptionsButton")));
        ASSERT_TRUE(wait([&] { return openSheet(QStringLiteral("optionsPopup")) != nullptr; }));
        ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("settings")));
        ASSERT_TRUE(wait([&] { return openSheet(QStringLiteral("AppSettingsSheet")) != nullptr; }))
            << "Settings… opened no settings";
    }
};

struct Sheet {
    const char* name;
    // What shows while it is open: a QML type or an object name.
    const char* shown;
    // The sheet beneath that stays open, if any.
    const char* beneath;
};

TEST_F(EscapeCloses, EveryCardAndSheetWithACloseOrDone)
{
    const Sheet sheets[] = {
        {"the help card", "explainer", nullptr},
        {"View Options", "optionsPopup", nullptr},
        {"Settings", "AppSettingsSheet", nullptr},
        {"the photo library's access from Settings", "photoAccessSheet", "AppSettingsSheet"},
        {"Cleanup Stats", "CleanupStatsSheet", nullptr},
        {"the kept photos", "keptSheet", nullptr},
        {"the rejected photos", "rejectedSheet", nullptr},
        {"the photo library's access from the sidebar", "photoAccessSheet", nullptr},
    };
    configureFolderRejects();
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
    ASSERT_TRUE(settledLevelView());

    for (const Sheet& sheet : sheets) {
        const std::string name = sheet.name;
        SCOPED_TRACE(name);
        if (name == "the help card") {
            ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("sidebarHelpButton")));
        } else if (name == "View Options") {
            ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("viewOptionsButton")));
        } else if (name == "Settings") {
            ASSERT_NO_FATAL_FAILURE(openSettings());
        } else if (name == "the photo library's access from Settings") {
            ASSERT_NO_FATAL_FAILURE(openSettings());
            ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("photoAccessRow")));
        } else if (name == "Cleanup Stats") {
            ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("cleanupStatsButton")));
        } else if (name == "the kept photos") {
            ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("header"), shownByName(QStringLiteral("keptRail"))));
        } else if (name == "the rejected photos") {
            ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("header"), shownByName(QStringLiteral("rejectedRail"))));
        } else {
            QQuickItem* access = nullptr;
            ASSERT_TRUE(wait([&] { return (access = sidebarRow(QStringLiteral("Photo Library…"))) != nullptr; }));
            click(*access);
        }
        const QString shown = QString::fromLatin1(sheet.shown);
        ASSERT_TRUE(wait([&] { return openSheet(shown) != nullptr; })) << "it did not open";
        if (sheet.beneath) {
            ASSERT_TRUE(openSheet(QString::fromLatin1(sheet.beneath)));
        }

        key(Qt::Key_Escape);
        EXPECT_TRUE(wait([&] { return openSheet(shown) == nullptr; })) << "Escape did not close it";
        if (sheet.beneath) {
            const QString beneath = QString::fromLatin1(sheet.beneath);
            settle();
            EXPECT_TRUE(openSheet(beneath)) << "Escape closed the sheet beneath too";
            // And the next Escape closes that one.
            key(Qt::Key_Escape);
            EXPECT_TRUE(wait([&] { return openSheet(beneath) == nullptr; })) << "a second Escape left the sheet beneath";
        }
        // The keys are back with the list.
        ASSERT_TRUE(wait([&] { return currentLevelView() != nullptr; }));
    }
}

} // namespace
} // namespace pq::test::window
