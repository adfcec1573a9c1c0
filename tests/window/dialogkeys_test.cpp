// The window's sheets and alerts answer the keyboard as desktop dialogs do:
// each opens with its default button focused and ringed, Return presses
// that button, and a commit goes from the rail's button, reached with Tab,
// to its summary with Return alone.
#include "sources/contracts/folderdedupasset.h"
#include "ui/browser/librarybrowsermodel.h"
#include "tests/window/windowfixture.h"

namespace pq::test::window {
namespace {

class DialogKeysWindow : public WindowTest {
protected:
    ui::browser::LibraryBrowserModel* browserModel() const
    {
        return qobject_cast<ui::browser::LibraryBrowserModel*>(root().content().model());
    }

    QObject* openSheet(const QString& name) const
    {
        return find([&](QObject* o) {
            return (typeName(o) == name || o->objectName() == name) && o->property("opened").toBool()
                && o->property("visible").toBool();
        });
    }

    // The button with the keyboard focus when it shows its ring.
    QString ringed() const
    {
        QQuickItem* focus = m_window->activeFocusItem();
        if (!focus || !focus->inherits("QQuickAbstractButton") || !focus->property("visualFocus").toBool())
            return {};
        return focus->objectName();
    }

    // Presses Tab until the named button shows the focus ring, as a user
    // would, within a window's worth of presses.
    void tabTo(const QString& name)
    {
        ASSERT_TRUE(wait([&] { return shownByName(name) != nullptr; })) << "it did not show";
        for (int presses = 0; presses < 20 && ringed() != name; ++presses)
            key(Qt::Key_Tab);
        QQuickItem* focus = m_window->activeFocusItem();
        ASSERT_EQ(ringed(), name) << "Tab never reached it; the focus is on "
                                  << (focus ? focus->metaObject()->className() : "nothing") << " "
                                  << (focus ? focus->objectName().toStdString() : "");
    }

    void stageJulyRejects()
    {
        ASSERT_TRUE(wait([&] { return browserModel() && browserModel()->assets().size() == 6; }, kScanLimitMs));
        for (const sources::DedupAssetRef& asset : browserModel()->assets()) {
            const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(asset.get());
            if (file && file->sourceFilePath().contains(QLatin1String("/july/")))
                decisionStore()->reject(asset);
        }
    }
};

TEST_F(DialogKeysWindow, ReturnPressesTheDefaultButtonOfEverySheet)
{
    struct Sheet {
        const char* name;
        const char* shown;
        const char* opener;
        const char* below;
    };
    const Sheet sheets[] = {
        {"Cleanup Stats", "CleanupStatsSheet", "cleanupStatsButton", nullptr},
        {"the kept photos", "keptSheet", "header", "keptRail"},
        {"the rejected photos", "rejectedSheet", "header", "rejectedRail"},
    };
    configureFolderRejects();
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
    ASSERT_TRUE(settledLevelView());

    for (const Sheet& sheet : sheets) {
        SCOPED_TRACE(sheet.name);
        ASSERT_NO_FATAL_FAILURE(
            clickWhenShown(QString::fromLatin1(sheet.opener), sheet.below ? shownByName(QString::fromLatin1(sheet.below)) : nullptr));
        const QString shown = QString::fromLatin1(sheet.shown);
        ASSERT_TRUE(wait([&] { return openSheet(shown) != nullptr; })) << "it did not open";
        EXPECT_TRUE(wait([&] { return !ringed().isEmpty(); })) << "no button shows the focus";
        const QString first = ringed();
        key(Qt::Key_Return);
        EXPECT_TRUE(wait([&] { return openSheet(shown) == nullptr; })) << "Return left it open; focus on " << first.toStdString();
        ASSERT_TRUE(wait([&] { return currentLevelView() != nullptr; }));
    }
}

TEST_F(DialogKeysWindow, ACommitFromTheRailToTheSummaryWithTheKeyboard)
{
    configureFolderRejects();
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
    ASSERT_TRUE(settledLevelView());
    ASSERT_NO_FATAL_FAILURE(stageJulyRejects());
    ASSERT_TRUE(wait([&] { return stagedDecisions().size() == 3; }));

    // The rail's commit button is reached with Tab and pressed with Return.
    // Moving to the Trash loses nothing for good: Return alone commits.
    ASSERT_NO_FATAL_FAILURE(tabTo(QStringLiteral("commitButton")));
    key(Qt::Key_Return);
    ASSERT_TRUE(wait([&] { return openSheet(QStringLiteral("commitConfirm")) != nullptr; }));
    EXPECT_EQ(ringed(), QStringLiteral("confirmCommit"));
    key(Qt::Key_Return);
    ASSERT_TRUE(wait([&] { return openSheet(QStringLiteral("commitSummary")) != nullptr; }, kScanLimitMs))
        << "no summary; error: " << session()->commits().commitError().value_or(QStringLiteral("none")).toStdString();
    EXPECT_TRUE(wait([&] { return stagedDecisions().empty(); }));
    EXPECT_EQ(ringed(), QStringLiteral("summaryOk"));
    key(Qt::Key_Return);
    EXPECT_TRUE(wait([&] { return openSheet(QStringLiteral("commitSummary")) == nullptr; }));
    ASSERT_TRUE(wait([&] { return currentLevelView() != nullptr; }));
}

} // namespace
} // namespace pq::test::window
