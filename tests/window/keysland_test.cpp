// Keys that land where the photographer means them: Return right after a
// level opened opens its first row (from the sidebar down to a stack's
// review); Escape closes the help's card; X right after a stack's last
// rating takes that rating back; the first reject of a folder photo asks
// where the folder's rejects go, with the folder's choices only, once a run
// of rating keys has ended, and every key of the run is rated.
#include "tests/window/windowfixture.h"

namespace pq::test::window {
namespace {

class KeysLand : public WindowTest {
protected:
    QObject* prompt() const
    {
        QObject* compare = compareController();
        return compare ? compare->property("prompt").value<QObject*>() : nullptr;
    }
    bool promptShown() const { return prompt() && prompt()->property("destinationSetupShown").toBool(); }
    QObject* rail(const QObject* compare) const { return modelOf(compare)->property("rail").value<QObject*>(); }
    QString focusedIn(const QObject* compare) const { return rail(compare)->property("focusedMember").toString(); }
    QString statusOf(const QObject* compare) const { return modelOf(compare)->property("statusMessage").toString(); }
    bool sliding(const QObject* compare) const
    {
        return compare->property("presentation").value<QObject*>()->property("decisionSlideActive").toBool();
    }

    // The review on screen once a photo is in focus and nothing moves.
    QObject* focusedCompare()
    {
        QObject* compare = nullptr;
        EXPECT_TRUE(wait([&] {
            compare = compareController();
            return modelOf(compare) && !focusedIn(compare).isEmpty() && !sliding(compare);
        })) << "no photo in focus";
        return compare;
    }

    // The first stack of Trip's first burst, opened with a click.
    QObject* openFirstStack()
    {
        QQuickItem* view = clickDownToAStack();
        EXPECT_TRUE(view) << "no level lists a stack";
        const QString stack = view ? firstRowIdOfKind(view, QStringLiteral("stack")) : QString();
        QQuickItem* row = stack.isEmpty() ? nullptr : rowItem(view, stack);
        if (!row)
            return nullptr;
        click(*row);
        return focusedCompare();
    }

    // Every text the open sheet of that type shows.
    QStringList textsOf(const QString& sheetType) const
    {
        QStringList texts;
        auto* sheet = find([&](QObject* o) { return typeName(o) == sheetType && o->property("opened").toBool(); });
        auto* popupItem = sheet ? sheet->property("contentItem").value<QQuickItem*>() : nullptr;
        QObject* root = popupItem ? popupItem->parentItem() : nullptr;
        if (!root)
            return texts;
        for (QObject* o : everythingBelow(root)) {
            const QVariant text = o->property("text");
            if (text.isValid() && !text.toString().isEmpty() && shownItem(o))
                texts << text.toString();
        }
        return texts;
    }
};

// The keys go from the sidebar to the list with Return, and every Return
// after opens the row the new level selected for it, its first: the group
// levels one after another, then the first stack's review.
TEST_F(KeysLand, ReturnRightAfterALevelOpenedOpensItsFirstRow)
{
    configureFolderRejects();
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
    ASSERT_NO_FATAL_FAILURE(waitForScan(2));

    QQuickItem* trip = sidebarRow(QStringLiteral("Trip"));
    ASSERT_TRUE(trip);
    click(*trip);
    QQuickItem* sidebar = shownByName(QStringLiteral("librarySidebar"));
    ASSERT_TRUE(sidebar);
    ASSERT_TRUE(wait([&] { return sidebar->property("hasKeys").toBool(); })) << "the click left no keys in the sidebar";
    key(Qt::Key_Return);
    ASSERT_TRUE(wait([&] { return !sidebar->property("hasKeys").toBool(); })) << "Return kept the keys in the sidebar";

    QString opened;
    for (int depth = 0; depth < 6 && !compareController(); ++depth) {
        QQuickItem* view = settledLevelView();
        ASSERT_TRUE(view);
        const QAbstractItemModel* rows = rowsOf(view);
        const QString first = roleAt(*rows, 0, "rowId").toString();
        ASSERT_TRUE(wait([&] { return selectedIn(view) == first; }))
            << "the level at depth " << depth << " opened with " << selectedIn(view).toStdString()
            << " selected, not its first row " << first.toStdString();
        opened = roleAt(*rows, 0, "kind").toString();
        key(Qt::Key_Return);
        ASSERT_TRUE(wait([&] { return compareController() || (currentLevelView() && currentLevelView() != view); }))
            << "Return at depth " << depth << " opened nothing";
    }
    ASSERT_TRUE(focusedCompare()) << "no review opened";
    EXPECT_NE(opened, QStringLiteral("group")) << "the review opened from a group row";
}

// The help's card (the Welcome sheet the sidebar's help button opens) closes
// with Escape as with its last button, and counts as seen.
TEST_F(KeysLand, EscapeClosesTheHelpCard)
{
    defaults().setBool(QStringLiteral("dedupHelpExplainerCompleted"), false);
    defaults().sync();
    writeLibrary();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(addFolder(m_trip));
    QObject* explainer = find([](QObject* o) { return o->objectName() == QStringLiteral("explainer"); });
    ASSERT_TRUE(explainer);
    // The first source opens it by itself.
    ASSERT_TRUE(wait([&] { return explainer->property("opened").toBool(); })) << "the welcome card did not open";
    key(Qt::Key_Escape);
    ASSERT_TRUE(wait([&] { return !explainer->property("visible").toBool(); })) << "Escape did not close the welcome card";
    EXPECT_TRUE(defaults().boolean(QStringLiteral("dedupHelpExplainerCompleted")));

    // Opened again from the sidebar's help button: Escape on a later page.
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("sidebarHelpButton")));
    ASSERT_TRUE(wait([&] { return explainer->property("opened").toBool(); })) << "the help button opened no card";
    key(Qt::Key_Return);
    EXPECT_EQ(explainer->property("page").toInt(), 1);
    key(Qt::Key_Escape);
    ASSERT_TRUE(wait([&] { return !explainer->property("visible").toBool(); })) << "Escape did not close the help card";
    // The keys are back with the window: Down reaches the list.
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
    EXPECT_TRUE(settledLevelView());
}

// X right after the stack's last rating takes that rating back and keeps
// the stack on screen: while the rated photo slides away and while the
// finished stack waits to move on.
TEST_F(KeysLand, XRightAfterTheLastRatingTakesItBack)
{
    configureFolderRejects();
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
    ASSERT_NO_FATAL_FAILURE(waitForScan(2));
    QObject* compare = openFirstStack();
    ASSERT_TRUE(compare);
    const std::set<std::string> photos = photosOnScreen();
    ASSERT_GE(photos.size(), 2u);

    // The grid rates in place; one photo at a time, the rated one slides.
    for (const char* moment : {"waiting to move on", "sliding away"}) {
        SCOPED_TRACE(moment);
        if (std::string(moment) == "sliding away") {
            key(Qt::Key_Return);
            ASSERT_TRUE(wait([&] { return modelOf(compare)->property("centerMode").toString() == QStringLiteral("flip"); }));
        }
        QString last;
        while (!rail(compare)->property("railMembers").toStringList().isEmpty()) {
            ASSERT_TRUE((compare = focusedCompare()));
            last = focusedIn(compare);
            QTest::keyClick(m_window, Qt::Key_2);
            if (rail(compare)->property("railMembers").toStringList().isEmpty())
                break;
            settle();
        }
        ASSERT_EQ(stagedDecisions().count(last.toStdString()), 1u) << "the last photo was not kept";
        if (std::string(moment) == "waiting to move on")
            ASSERT_TRUE(wait([&] { return compare->property("autoAdvancePending").toBool(); }))
                << "the finished stack is not moving on";
        else
            ASSERT_TRUE(sliding(compare)) << "the last photo no longer slides";
        QTest::keyClick(m_window, Qt::Key_X);
        settle();
        EXPECT_EQ(stagedDecisions().count(last.toStdString()), 0u) << "X did not take the last rating back";
        EXPECT_FALSE(compare->property("autoAdvancePending").toBool()) << "the stack still moves on";
        EXPECT_EQ(statusOf(compare), QStringLiteral("Cleared"));
        // The stack stays, its last photo back in focus and unrated.
        QTest::qWait(2 * 450);
        settle();
        ASSERT_EQ(compareController(), compare) << "the review moved on";
        EXPECT_EQ(photosOnScreen(), photos);
        EXPECT_EQ(focusedIn(compare), last);
        for (const std::string& uri : photos)
            if (uri != last.toStdString()) {
                EXPECT_EQ(stagedDecisions().count(uri), 1u) << "an earlier rating of the stack went: " << uri;
            }
    }
}

// The first reject of a folder photo asks where the folder's rejects go,
// once a run of four presses 100 ms apart has ended: all four are rated,
// one photo each as shown, and the sheet offers the folder's choices only.
TEST_F(KeysLand, TheFirstRejectAsksOnceTheKeysRestWithTheFoldersChoicesOnly)
{
    const fs::path folder = m_photos / "Burst";
    writeBurst(folder, "IMG_05", 5, 6, 1719835200);
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(addFolder(folder));
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Burst")));
    ASSERT_NO_FATAL_FAILURE(waitForScan(1));
    QObject* compare = openFirstStack();
    ASSERT_TRUE(compare);
    key(Qt::Key_Return);
    ASSERT_TRUE(wait([&] { return modelOf(compare)->property("centerMode").toString() == QStringLiteral("flip"); }));
    ASSERT_GE(photosOnScreen().size(), 5u) << "the burst is not one stack";

    std::vector<std::string> shownAtPress;
    for (int press = 0; press < 4; ++press) {
        ASSERT_FALSE(promptShown()) << "the sheet opened before press " << press;
        shownAtPress.push_back(compare->property("center").value<QObject*>()->property("shownPhotoURI").toString().toStdString());
        QTest::keyClick(m_window, Qt::Key_1);
        QTest::qWait(100);
    }
    std::vector<std::string> rejected;
    for (const std::string& uri : shownAtPress)
        if (stagedDecisions().count(uri) && stagedDecisions().at(uri) == "rejected")
            rejected.push_back(uri);
    EXPECT_EQ(rejected, shownAtPress) << "a press was lost or rejected a photo not shown";
    EXPECT_EQ(std::set<std::string>(shownAtPress.begin(), shownAtPress.end()).size(), 4u);

    // Once the keys rest, the sheet asks, for the folder alone.
    ASSERT_TRUE(wait([&] { return promptShown(); })) << "the first reject asked nothing";
    QStringList texts;
    ASSERT_TRUE(wait([&] {
        texts = textsOf(QStringLiteral("RejectDestinationSetupView"));
        return texts.contains(QStringLiteral("Where should rejects go?"));
    })) << "the sheet shows no question: " << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Move to Trash"))) << texts.join(QStringLiteral(" | ")).toStdString();
    for (const QString& text : texts) {
        EXPECT_FALSE(text.contains(QStringLiteral("Photo Library")) || text.contains(QStringLiteral("Recently Deleted")))
            << "a folder photo's sheet offers the library: " << text.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("recoverableDeleteCard")));
    ASSERT_TRUE(wait([&] { return !promptShown(); })) << "choosing the Trash did not close the sheet";
    EXPECT_EQ(stagedDecisions().size(), 4u);
}

// A key for a finished stack while the sheet waits to open rates nothing,
// and the status line says so.
TEST_F(KeysLand, AKeyForAFinishedStackBeforeTheSheetOpensSaysItRatedNothing)
{
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
    ASSERT_NO_FATAL_FAILURE(waitForScan(2));
    QObject* compare = openFirstStack();
    ASSERT_TRUE(compare);
    const std::size_t count = photosOnScreen().size();
    for (std::size_t press = 0; press <= count; ++press)
        QTest::keyClick(m_window, Qt::Key_1);
    settle();
    EXPECT_EQ(stagedDecisions().size(), count) << "every photo of the stack is rejected, once";
    EXPECT_EQ(statusOf(compare), QStringLiteral("Choose where rejects go first · that key rated nothing"));
    ASSERT_TRUE(wait([&] { return promptShown(); })) << "the sheet never opened";
    EXPECT_EQ(compareController(), compare) << "the stack moved on without a destination";
}

} // namespace
} // namespace pq::test::window
