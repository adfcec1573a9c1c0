// Rating keys reach only the stack on screen: a stack opened and left
// before never takes a key, and presses while the next stack opens or while
// the destination sheet appears act on the photos on screen or on none.
#include "tests/window/windowfixture.h"

namespace pq::test::window {
namespace {

class ReviewKeys : public WindowTest {
protected:
    // Opens the library, chooses Trip and waits for its two bursts.
    void openTrip()
    {
        ASSERT_NO_FATAL_FAILURE(openLibrary());
        ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
        ASSERT_NO_FATAL_FAILURE(waitForScan(2));
    }

    // Clicks the level's first stack row and waits for its review with a
    // photo in focus.
    QObject* openFirstStack(QQuickItem* view)
    {
        const QString stack = firstRowIdOfKind(view, QStringLiteral("stack"));
        EXPECT_FALSE(stack.isEmpty()) << "the level lists no stack";
        QQuickItem* row = stack.isEmpty() ? nullptr : rowItem(view, stack);
        if (!row)
            return nullptr;
        click(*row);
        return focusedCompare();
    }

    // The review on screen once a photo is in focus and nothing moves.
    QObject* focusedCompare()
    {
        QObject* compare = nullptr;
        EXPECT_TRUE(wait([&] {
            compare = compareController();
            const QObject* model = modelOf(compare);
            return model && !model->property("rail").value<QObject*>()->property("focusedMember").toString().isEmpty()
                && !compare->property("presentation").value<QObject*>()->property("decisionSlideActive").toBool();
        })) << "no photo in focus";
        return compare;
    }

    // Presses the key `times` times; after each press every decision that
    // changed belongs to a photo that was on screen when it was pressed.
    void pressEachOnScreenOnly(Qt::Key pressed, int times)
    {
        for (int press = 0; press < times; ++press) {
            const std::set<std::string> onScreen = photosOnScreen();
            const std::map<std::string, std::string> before = stagedDecisions();
            QTest::keyClick(m_window, pressed);
            settle();
            const std::map<std::string, std::string> after = stagedDecisions();
            for (const auto& [uri, decision] : after) {
                const auto was = before.find(uri);
                if (was == before.end() || was->second != decision) {
                    EXPECT_TRUE(onScreen.count(uri)) << "press " << press << " decided " << uri << " off screen";
                }
            }
            for (const auto& [uri, decision] : before) {
                if (!after.count(uri)) {
                    EXPECT_TRUE(onScreen.count(uri)) << "press " << press << " undid " << uri << " off screen";
                }
            }
        }
    }
};

TEST_F(ReviewKeys, AKeyActsOnTheStackOnScreenNotOnOneOpenedAndLeftBefore)
{
    // The rank coach, once dismissed, takes no Escape of its own.
    defaults().setBool(QStringLiteral("dedupHelpCoachRankDismissed"), true);
    defaults().sync();
    configureFolderRejects();
    ASSERT_NO_FATAL_FAILURE(openTrip());
    QQuickItem* root = settledLevelView();
    ASSERT_TRUE(root);
    const QStringList groups = rowIdsOfKind(root, QStringLiteral("group"));
    ASSERT_GE(groups.size(), 2);

    // Stack A: opened and left with Escape, twice up to the root.
    QQuickItem* row = rowItem(root, groups[0]);
    ASSERT_TRUE(row);
    click(*row);
    QQuickItem* first = clickDownToAStack();
    ASSERT_TRUE(first);
    QObject* a = openFirstStack(first);
    ASSERT_TRUE(a);
    const std::set<std::string> photosA = photosOnScreen();
    key(Qt::Key_Escape);
    ASSERT_TRUE(wait([&] { return compareController() == nullptr && currentLevelView() == first; }));
    while (currentLevelView() && !levelOf(currentLevelView())->property("isRoot").toBool()) {
        QQuickItem* level = currentLevelView();
        key(Qt::Key_Escape);
        ASSERT_TRUE(wait([&] { return currentLevelView() != level; }));
    }

    // Stack B, in the other group: its photo takes the reject.
    row = rowItem(currentLevelView(), groups[1]);
    ASSERT_TRUE(row);
    click(*row);
    QQuickItem* second = clickDownToAStack();
    ASSERT_TRUE(second);
    QObject* b = openFirstStack(second);
    ASSERT_TRUE(b);
    const std::set<std::string> photosB = photosOnScreen();
    ASSERT_NE(photosA, photosB);
    const QString focused = modelOf(b)->property("rail").value<QObject*>()->property("focusedMember").toString();
    key(Qt::Key_1);
    ASSERT_TRUE(wait([&] { return stagedDecisions().count(focused.toStdString()); })) << "B's photo took no reject";
    EXPECT_EQ(stagedDecisions().at(focused.toStdString()), "rejected");
    for (const auto& [uri, decision] : stagedDecisions())
        EXPECT_TRUE(photosB.count(uri)) << uri << " of another stack was " << decision;
    for (const std::string& uri : photosA)
        EXPECT_FALSE(stagedDecisions().count(uri)) << "stack A changed";
}

TEST_F(ReviewKeys, PressesWhileTheNextStackOpensActOnlyOnPhotosOnScreen)
{
    configureFolderRejects();
    ASSERT_NO_FATAL_FAILURE(openTrip());
    QQuickItem* view = clickDownToAStack();
    ASSERT_TRUE(view);
    QObject* compare = openFirstStack(view);
    ASSERT_TRUE(compare);

    // Keep every photo of the stack: it finishes and the next one opens.
    const QObject* model = modelOf(compare);
    while (!model->property("rail").value<QObject*>()->property("railMembers").toStringList().isEmpty()) {
        ASSERT_TRUE(focusedCompare());
        key(Qt::Key_2);
    }
    ASSERT_TRUE(wait([&] { return compare->property("autoAdvancePending").toBool(); }))
        << "the finished stack is not opening the next one";
    EXPECT_EQ(compare->property("center").value<QObject*>()->property("decisionStatusCaption").toString(), QStringLiteral("Opening the next stack…"));
    pressEachOnScreenOnly(Qt::Key_1, 20);
}

TEST_F(ReviewKeys, PressesWhileTheDestinationSheetAppearsActOnlyOnPhotosOnScreen)
{
    // No destination for folder rejects yet: the first reject asks.
    ASSERT_NO_FATAL_FAILURE(openTrip());
    QQuickItem* view = clickDownToAStack();
    ASSERT_TRUE(view);
    QObject* compare = openFirstStack(view);
    ASSERT_TRUE(compare);
    const QString focused = modelOf(compare)->property("rail").value<QObject*>()->property("focusedMember").toString();
    const auto sheetShown = [&] {
        return compareController() && compareController()->property("prompt").value<QObject*>()->property("destinationSetupShown").toBool();
    };
    // The sheet waits until the keys rest: the presses meanwhile rate the
    // photos on screen.
    key(Qt::Key_1);
    pressEachOnScreenOnly(Qt::Key_1, 20);
    EXPECT_EQ(stagedDecisions().count(focused.toStdString()), 1u);
    ASSERT_TRUE(wait(sheetShown)) << "the first reject asked for no destination";
    // Once it shows, the keys are its own.
    const std::map<std::string, std::string> asked = stagedDecisions();
    pressEachOnScreenOnly(Qt::Key_1, 5);
    EXPECT_EQ(stagedDecisions(), asked);
    // The sheet still waits for its answer.
    ASSERT_TRUE(wait(sheetShown));
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("recoverableDeleteCard")));
    ASSERT_TRUE(wait([&] { return !compareController() || !compareController()->property("prompt").value<QObject*>()->property("destinationSetupShown").toBool(); }));
}

} // namespace
} // namespace pq::test::window
