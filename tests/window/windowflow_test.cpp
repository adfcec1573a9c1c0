// The window's keyboard and mouse flow as a user meets it: a click in the
// sidebar and then on a row leaves the arrows and Escape with the list; the
// review is left with its Back button for the list, its row selected; once
// the review has moved on into the next group, Escape shows that group's
// level; a path typed into the folder dialog adds that folder.
#include <QTemporaryDir>

#include "tests/window/windowfixture.h"

namespace pq::test::window {
namespace {

using WindowFlow = WindowTest;

TEST_F(WindowFlow, AfterClicksInTheSidebarAndOnARowTheListTakesTheArrowsAndEscape)
{
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
    ASSERT_NO_FATAL_FAILURE(waitForScan(2));

    QQuickItem* root = settledLevelView();
    ASSERT_TRUE(root);
    const QStringList groups = rowIdsOfKind(root, QStringLiteral("group"));
    ASSERT_GE(groups.size(), 2) << "Trip's two bursts are not two groups: " << levelText(root);
    QQuickItem* row = rowItem(root, groups.front());
    ASSERT_TRUE(row);
    click(*row);
    QQuickItem* child = nullptr;
    ASSERT_TRUE(wait([&] { return (child = currentLevelView()) != nullptr && child != root; }))
        << "clicking the group row opened no level";
    ASSERT_TRUE(settledLevelView());
    EXPECT_FALSE(levelOf(child)->property("isRoot").toBool());

    // The level opened with its first row selected; Down moves on from it.
    const QString opened = selectedIn(child);
    key(Qt::Key_Down);
    EXPECT_FALSE(selectedIn(child).isEmpty()) << "Down moved no selection after the clicks";
    if (rowsOf(child)->rowCount() > 1) {
        EXPECT_NE(selectedIn(child), opened) << "Down moved no selection after the clicks";
    }
    key(Qt::Key_Escape);
    ASSERT_TRUE(wait([&] { return currentLevelView() == root; })) << "Escape did not leave the group's level";
    EXPECT_EQ(selectedIn(root), groups.front()) << "the opened row is selected again";

    // The sidebar keeps the keys only while the user works in it: its
    // selected row clicked, the arrows move its selection; Escape hands the
    // keys back to the list.
    QQuickItem* garden = sidebarRow(QStringLiteral("Garden"));
    ASSERT_TRUE(garden);
    QQuickItem* trip = sidebarRow(QStringLiteral("Trip"));
    ASSERT_TRUE(trip);
    click(*trip);
    key(Qt::Key_Down);
    EXPECT_TRUE(wait([&] { return browserWindow()->scopeTitle() == QStringLiteral("Garden"); }))
        << "Down in the sidebar did not move its selection";
    key(Qt::Key_Up);
    ASSERT_TRUE(wait([&] { return browserWindow()->scopeTitle() == QStringLiteral("Trip"); }));
    key(Qt::Key_Escape);
    QQuickItem* shown = settledLevelView();
    ASSERT_TRUE(shown);
    const QString before = selectedIn(shown);
    key(Qt::Key_Down);
    EXPECT_FALSE(selectedIn(currentLevelView()).isEmpty()) << "after Escape in the sidebar the list has no keys";
    EXPECT_NE(selectedIn(currentLevelView()), before) << "after Escape in the sidebar the list has no keys";
}

TEST_F(WindowFlow, BackLeavesTheReviewForTheListWithItsRowSelected)
{
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
    ASSERT_NO_FATAL_FAILURE(waitForScan(2));

    QQuickItem* view = clickDownToAStack();
    ASSERT_TRUE(view) << "no level lists a stack";
    const QString stack = firstRowIdOfKind(view, QStringLiteral("stack"));
    QQuickItem* row = rowItem(view, stack);
    ASSERT_TRUE(row);
    click(*row);
    ASSERT_TRUE(wait([&] { return compareController() != nullptr; })) << "clicking the stack row opened no review";

    ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("backButton"), compareScreen()));
    ASSERT_TRUE(wait([&] { return compareController() == nullptr && currentLevelView() == view; }))
        << "Back did not return to the list";
    EXPECT_EQ(selectedIn(view), stack) << "the opened stack's row is selected";
}

TEST_F(WindowFlow, EscapeAfterTheReviewMovedIntoTheNextGroupShowsThatGroupsLevel)
{
    // The rank coach, once dismissed, takes no Escape of its own.
    defaults().setBool(QStringLiteral("dedupHelpCoachRankDismissed"), true);
    defaults().sync();
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
    ASSERT_NO_FATAL_FAILURE(waitForScan(2));
    QQuickItem* root = settledLevelView();
    ASSERT_TRUE(root);
    const QStringList groups = rowIdsOfKind(root, QStringLiteral("group"));
    ASSERT_GE(groups.size(), 2);

    QQuickItem* view = clickDownToAStack();
    ASSERT_TRUE(view);
    QQuickItem* row = rowItem(view, firstRowIdOfKind(view, QStringLiteral("stack")));
    ASSERT_TRUE(row);
    click(*row);

    // Keep every photo, stack after stack, until the review has moved into
    // a group listed further down.
    QObject* compare = nullptr;
    QString group;
    for (int presses = 0; presses < 12 && group.isEmpty(); ++presses) {
        ASSERT_TRUE(wait([&] {
            compare = compareController();
            const QObject* model = modelOf(compare);
            return model && !model->property("rail").value<QObject*>()->property("focusedMember").toString().isEmpty()
                && !compare->property("presentation").value<QObject*>()->property("decisionSlideActive").toBool();
        })) << "no photo in focus";
        const QObject* queue = compare->property("queue").value<QObject*>();
        group = queue->property("currentGroupID").toString();
        if (group.isEmpty())
            key(Qt::Key_2);
    }
    ASSERT_FALSE(group.isEmpty()) << "the review never moved into another group";
    EXPECT_TRUE(groups.contains(group)) << group.toStdString() << " is no group of the root level";
    const QString stack = compare->property("queue").value<QObject*>()->property("currentID").toString();

    key(Qt::Key_Escape);
    QQuickItem* shown = nullptr;
    ASSERT_TRUE(wait([&] {
        shown = currentLevelView();
        return compareController() == nullptr && shown && levelOf(shown)->property("pathKey").toString() == group;
    })) << "Escape did not show the level of the group on screen";
    ASSERT_TRUE(settledLevelView());
    if (rowIdsOfKind(shown, QStringLiteral("stack")).contains(stack)) {
        EXPECT_EQ(selectedIn(shown), stack) << "the stack that was on screen is selected";
    }

    // Back from there: the root level with that group's row selected.
    key(Qt::Key_Escape);
    ASSERT_TRUE(wait([&] { return currentLevelView() && levelOf(currentLevelView())->property("isRoot").toBool(); }));
    EXPECT_EQ(selectedIn(currentLevelView()), group);
}

TEST_F(WindowFlow, APathTypedIntoTheFolderDialogAddsThatFolder)
{
    writeLibrary();
    // The real folder dialog, not the scripted chooser.
    ASSERT_NO_FATAL_FAILURE(openWindow(true));

    QObject* folderDialog = find([](QObject* o) { return o->objectName() == QStringLiteral("folderDialog"); });
    ASSERT_TRUE(folderDialog) << "the window has no folder dialog";
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("addFolderButton")));
    ASSERT_TRUE(wait([&] { return folderDialog->property("opened").toBool(); })) << "the folder dialog did not open";

    // Ctrl+L, the path, Return: the dialog goes into the folder, and its
    // accept button adds it.
    key(Qt::Key_L, Qt::ControlModifier);
    typeText(QString::fromStdString(m_trip.string()));
    key(Qt::Key_Return);
    ASSERT_TRUE(wait([&] { return folderDialog->property("folderPath").toString() == QString::fromStdString(m_trip.string()); }))
        << "Return did not go into the typed folder";
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("acceptButton")));
    ASSERT_TRUE(wait([&] { return sidebarRow(QStringLiteral("Trip")) != nullptr; }))
        << "the typed folder was not added";
    EXPECT_FALSE(folderDialog->property("visible").toBool());

    // Typed and accepted at once, without Return.
    // The sidebar rebuilds its rows while the new folder's counts come in: a
    // click whose row is rebuilt between press and release is given again.
    for (int attempt = 0; attempt < 3 && !folderDialog->property("opened").toBool(); ++attempt) {
        QQuickItem* add = nullptr;
        ASSERT_TRUE(wait([&] { return (add = sidebarRow(QStringLiteral("Add Folder…"))) != nullptr; }));
        click(*add);
        wait([&] { return folderDialog->property("opened").toBool(); }, 5000);
    }
    ASSERT_TRUE(folderDialog->property("opened").toBool()) << "Add Folder… did not open the folder dialog";
    key(Qt::Key_L, Qt::ControlModifier);
    typeText(QString::fromStdString(m_garden.string()));
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("acceptButton")));
    ASSERT_TRUE(wait([&] { return sidebarRow(QStringLiteral("Garden")) != nullptr; }))
        << "the folder typed and accepted was not added";
    // The added folder is the one shown, and its photos load.
    const ui::browser::LibraryBrowserModel* model = browserWindow()->model();
    EXPECT_TRUE(wait([&] {
        return model->scopeTitle() == QStringLiteral("Garden") && model->loader().hasLoadedAssetsOnce()
            && !model->loader().isLoadingAssets();
    })) << "the added folder was not shown: " << model->scopeTitle().toStdString();
}

} // namespace
} // namespace pq::test::window
