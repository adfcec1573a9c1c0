// The level page over real levels: the keys drill into a group and back,
// the opened row stays selected, a stack opens the review screen,
// What's-This takes Escape; and the view roles the rows read.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "levelpagewindow.h"
#include "platform/core/clock.h"
#include "support/eventually.h"
#include "ui/common/commonservices.h"
#include "ui/common/qmlsetup.h"
#include "ui/list/browserleveldisplay.h"
#include "ui/list/browserrowview.h"
#include "ui/review/reviewhandoff.h"
#include "ui/review/stackreviewcontroller.h"

namespace pq::ui::list {
namespace {

using kit::BrowserAssetGroup;
using kit::BrowserRegroupAxis;
using kit::BrowserRow;
using test::photos;
using test::urisOf;

// The id serves twice, as the group's id and within its title, so a test can expect "Title g3"
// from the row it finds as g3.
BrowserAssetGroup groupOf(const sources::DedupAssetList& assets, const std::string& id)
{
    return BrowserAssetGroup(kit::AssetList(assets.begin(), assets.end()), "Title " + id, id);
}

class LevelPage : public test::LevelPageWindow {
protected:
    // A root over groups of 3 (g3), 2 (g2) and 1 (g1) photos on the year
    // axis, listed newest first: g1, g2, g3; the help is the QML engine's.
    BrowserLevelModel& root()
    {
        // The sets start 400 days apart (86400 seconds a day), more than a leap year, so no two
        // sets start in the same calendar year.
        m_three = photos("three", 3, 1.7e9);
        m_two = photos("two", 2, 1.7e9 + 86400 * 400);
        m_one = photos("one", 1, 1.7e9 + 86400 * 800);
        // The pool runs oldest first while the groups below are passed newest first; the rows
        // follow the order of the groups, not that of the pool.
        sources::DedupAssetList all = m_three;
        all.insert(all.end(), m_two.begin(), m_two.end());
        all.insert(all.end(), m_one.begin(), m_one.end());
        return rootOver(all, {groupOf(m_one, "g1"), groupOf(m_two, "g2"), groupOf(m_three, "g3")});
    }

    // This name hides the base's two-argument show, hence the qualified call. Null means that the
    // window or its level view did not come up in time, so the tests assert the result before they
    // touch the page.
    QQuickWindow* show(BrowserLevelModel& level) { return LevelPageWindow::show(level, QSize(640, 480)); }

    // The root view alone counts as 1, and an opened level or review screen makes it 2. The page
    // has to exist, so this is for use after show().
    int depth() const { return page()->property("stack").value<QObject*>()->property("depth").toInt(); }
    QQuickItem* top() const { return currentView(); }
    QObject* paneOf(QQuickItem* view) const { return view->property("pane").value<QObject*>(); }
    // Reads the selection through the view's own pane, so it answers for the view passed in,
    // whichever one is on top.
    QString selectedIn(QQuickItem* view) const
    {
        return paneOf(view)->property("selection").value<QObject*>()->property("selectedId").toString();
    }
    // Settles after each key, so that the next key or check meets the state this one led to. Keys
    // that must arrive without a pause bypass this helper.
    void key(int key)
    {
        QTest::keyClick(m_window.get(), Qt::Key(key));
        settle();
    }

    // Empty until root() fills them; afterwards they give the URIs that rows and the review queue
    // are compared with.
    sources::DedupAssetList m_three;
    sources::DedupAssetList m_two;
    sources::DedupAssetList m_one;
};

TEST_F(LevelPage, KeysDrillIntoAGroupAndBack)
{
    BrowserLevelModel& level = root();
    ASSERT_TRUE(show(level));
    // The rows have to be in the model before keys can move among them.
    PQ_ASSERT_EVENTUALLY_EQ(level.rowsModel()->count(), 3);
    EXPECT_EQ(depth(), 1);
    // Kept to compare later: going back must uncover this very item, not a new view of the same
    // level.
    QQuickItem* rootView = top();

    key(Qt::Key_Escape);
    EXPECT_EQ(depth(), 1) << "Escape at the root goes nowhere";
    EXPECT_EQ(selectedIn(rootView), QStringLiteral("g1")) << "the level opens on its first row";

    // The level opens on g1, so two Downs pass g2 and end on g3, a row that opens as a child
    // level.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_EQ(selectedIn(rootView), QStringLiteral("g3"));
    key(Qt::Key_Return);
    // The model has its child level once the key is handled, while the child's view is made over
    // several turns of the event loop. So the level is asserted at once and the depth is waited
    // for.
    ASSERT_TRUE(level.activation()->childLevel());
    PQ_ASSERT_EVENTUALLY_EQ(depth(), 2);
    QQuickItem* childView = top();
    // The new view must show the level that the activation holds, not a second one made for the
    // same group.
    EXPECT_EQ(childView->property("level").value<BrowserLevelModel*>(), level.activation()->childLevel());
    auto* back = childView->findChild<QQuickItem*>(QStringLiteral("backButton"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isVisible());
    // The root view has the button as well, but it must not show there, as there is no level to go
    // back to.
    EXPECT_FALSE(rootView->findChild<QQuickItem*>(QStringLiteral("backButton"))->isVisible());

    key(Qt::Key_Escape);
    // Again the model comes first: the push is already cleared here, while the page may take
    // longer to drop the view.
    EXPECT_FALSE(level.activation()->isPushed());
    PQ_ASSERT_EVENTUALLY_EQ(depth(), 1);
    EXPECT_EQ(top(), rootView);
    EXPECT_EQ(selectedIn(rootView), QStringLiteral("g3")) << "the opened row stays selected";
    // The id of the opened row outlives the pop.
    EXPECT_EQ(level.activation()->lastPushedRowIDText(), QStringLiteral("g3"));
}

// Keys typed in one go, while the level a key opened is still being made,
// land on it once it shows, in order: Escape leaves it again, and the keys
// after Escape move on the level it went back to.
TEST_F(LevelPage, KeysTypedWhileALevelViewIsMadeLandOnIt)
{
    BrowserLevelModel& level = root();
    ASSERT_TRUE(show(level));
    PQ_ASSERT_EVENTUALLY_EQ(level.rowsModel()->count(), 3);
    // The Downs must start from a selected g1. Typed before the first selection, they could end on
    // a row other than g3.
    PQ_ASSERT_EVENTUALLY_EQ(selectedIn(top()), QStringLiteral("g1"));
    QQuickItem* rootView = top();
    // Sends the keys back to back, without the settling that key() does after each one, so Escape
    // can arrive before the opened level has its view.
    const auto type = [this](std::initializer_list<Qt::Key> keys) {
        for (Qt::Key key : keys)
            QTest::keyClick(m_window.get(), key);
    };

    // The Downs go g1, g2, g3, Return opens g3 and Escape leaves it again.
    type({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return, Qt::Key_Escape});
    settle();
    // Depth 1 alone would prove nothing, as it also holds while the child's view is still being
    // made; the model must have dropped its push too.
    PQ_ASSERT_EVENTUALLY(!level.activation()->isPushed() && depth() == 1);
    EXPECT_EQ(top(), rootView);
    EXPECT_EQ(selectedIn(rootView), QStringLiteral("g3"));

    // Made after the first round has ended, so it counts only the depth changes of the second.
    QSignalSpy depthChanges(page()->property("stack").value<QObject*>(), SIGNAL(depthChanged()));
    // Return opens g3 again and Escape leaves it; the two Ups then have to act on the root, going
    // g3, g2, g1.
    type({Qt::Key_Return, Qt::Key_Escape, Qt::Key_Up, Qt::Key_Up});
    settle();
    // One change for the level that shows and one for its leaving. The final depth of 1 could not
    // tell this from a level that never showed.
    PQ_ASSERT_EVENTUALLY(depthChanges.count() >= 2) << "the level Return opened never showed";
    PQ_ASSERT_EVENTUALLY(!level.activation()->isPushed() && depth() == 1);
    EXPECT_EQ(top(), rootView);
    PQ_ASSERT_EVENTUALLY_EQ(selectedIn(rootView), QStringLiteral("g1"));
    // Had the Ups overtaken Return, g2 or g1 would have been opened and recorded here instead of
    // g3.
    EXPECT_EQ(level.activation()->lastPushedRowIDText(), QStringLiteral("g3")) << "Return opened another row";
}

TEST_F(LevelPage, AStackOpensTheReviewScreenAndEscapeReturnsToTheRow)
{
    BrowserLevelModel& level = root();
    ASSERT_TRUE(show(level));
    PQ_ASSERT_EVENTUALLY_EQ(level.rowsModel()->count(), 3);
    QQuickItem* rootView = top();
    // Return right after the level opened opens its first row.
    PQ_ASSERT_EVENTUALLY_EQ(selectedIn(rootView), QStringLiteral("g1"));
    // The first row, g1, has one photo and opens as a "stack" target, where g3 in the tests above
    // opens a child level.
    key(Qt::Key_Return);
    ASSERT_EQ(level.activation()->navTargetKind(), QStringLiteral("stack"));
    PQ_ASSERT_EVENTUALLY_EQ(depth(), 2);

    // The real review screen over the hand-off's controller, whose queue
    // starts on the opened stack with its photos.
    auto* screen = top()->findChild<QQuickItem*>(QStringLiteral("stackReviewScreen"));
    ASSERT_TRUE(screen);
    // The activation hands out the controller behind the screen, so the queue can be checked
    // without going through the QML.
    review::ReviewHandOff* handOff = level.activation()->reviewHandOff();
    ASSERT_TRUE(handOff);
    review::StackReviewController* controller = handOff->controller();
    EXPECT_EQ(screen->property("controller").value<review::StackReviewController*>(), controller);
    const std::optional<review::StackQueueItem> current = controller->queue().current();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->id, "g1");
    // Compares the URIs in order as well as in number.
    EXPECT_EQ(current->memberURIs, urisOf(m_one));

    // Here the end of the push is waited for too, where leaving a child level is checked straight
    // after the key.
    key(Qt::Key_Escape);
    PQ_ASSERT_EVENTUALLY(!level.activation()->isPushed());
    PQ_ASSERT_EVENTUALLY_EQ(depth(), 1);
    EXPECT_EQ(top(), rootView);
    EXPECT_EQ(selectedIn(rootView), QStringLiteral("g1")) << "the opened row stays selected";
}

// The mode lives in the window's shared help state, not in a level, so the test turns it on there
// and checks that the level on top follows. The first Escape may only end the mode; it takes a
// second one to go back.
TEST_F(LevelPage, WithWhatsThisOnEscapeOnlyTurnsItOff)
{
    BrowserLevelModel& level = root();
    ASSERT_TRUE(show(level));
    PQ_ASSERT_EVENTUALLY_EQ(level.rowsModel()->count(), 3);
    // Nothing waits for the first selection here. Three Downs reach g3, the last of three rows,
    // whether they start from g1 or from no selection, as long as Down stops at the end.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    PQ_ASSERT_EVENTUALLY_EQ(depth(), 2);
    BrowserLevelModel* child = level.activation()->childLevel();
    ASSERT_TRUE(child);

    // The order matters: the child is on top first, and its pass ends by going back, which puts
    // the root on top for the second pass.
    for (BrowserLevelModel* shown : {child, &level}) {
        m_services->helpState().setWhatsThisModeActive(true);
        // Escape must not be sent before the shown level has taken up the mode, or it could still
        // mean going back.
        PQ_ASSERT_EVENTUALLY(shown->display()->whatsThisActive());
        key(Qt::Key_Escape);
        EXPECT_FALSE(m_services->helpState().whatsThisModeActive());
        if (shown == child) {
            EXPECT_TRUE(level.activation()->isPushed()) << "the child level stays";
            // With the mode off, the same key now leaves the child.
            key(Qt::Key_Escape);
            PQ_ASSERT_EVENTUALLY_EQ(depth(), 1);
        } else {
            EXPECT_EQ(depth(), 1);
        }
    }
}

// Needs no window: the roles are read from the row model directly, and later from rows changed by
// hand.
TEST_F(LevelPage, ViewRolesOfGroupRows)
{
    BrowserLevelModel& level = root();
    BrowserRowListModel& rows = *level.rowsModel();
    ASSERT_EQ(rows.count(), 3);
    // Finds a row by id, so the checks do not depend on where the group is listed.
    const auto value = [&rows](const QString& id, BrowserRowListModel::Role role) {
        return rows.data(rows.index(rows.indexOfID(id)), role);
    };
    // QML delegates reach roles by name, so a renamed role would still compile and only fail when
    // a row is shown. This list holds the names still.
    const auto roleNames = rows.roleNames();
    for (const char* name : {"cellTitle", "subtitle", "accessibilityLabel", "coverPhotoUris", "badgeCount",
                             "badgeMiniUris", "trailingBadge", "trailingControl", "rowHelp", "menuLabel",
                             "menuSymbol", "stackView", "fullyRanked", "liveScanDetail"})
        EXPECT_TRUE(roleNames.values().contains(name)) << name;

    // A group of one photo: no trailing control, an empty menu.
    EXPECT_EQ(value("g1", BrowserRowListModel::TrailingControlRole).toInt(),
              int(BrowserRowView::TrailingControl::none));
    EXPECT_EQ(value("g1", BrowserRowListModel::MenuLabelRole).toString(), QString());
    EXPECT_EQ(value("g1", BrowserRowListModel::BadgeCountRole).toInt(), 0) << "group rows have no badge";
    EXPECT_EQ(value("g3", BrowserRowListModel::CellTitleRole).toString(), QStringLiteral("Title g3"));
    EXPECT_EQ(value("g3", BrowserRowListModel::RowHelpRole).toString(), QStringLiteral("Open group"));
    // A group's label is its title, a comma and its subtitle. The subtitle is taken from the
    // model, so this checks the joining and not the wording.
    EXPECT_EQ(value("g3", BrowserRowListModel::AccessibilityLabelRole).toString(),
              QStringLiteral("Title g3, ") + value("g3", BrowserRowListModel::SubtitleRole).toString());
    // Covers: loaded photos of the row, at most three.
    const QStringList covers = value("g3", BrowserRowListModel::CoverPhotoURIsRole).toStringList();
    // g3 has exactly three photos, so each of them can be a cover and the limit is just reached.
    EXPECT_EQ(covers.size(), 3);
    for (const QString& uri : covers)
        EXPECT_TRUE(level.isKnownAsset(uri)) << uri.toStdString();
    EXPECT_FALSE(value("g3", BrowserRowListModel::FullyRankedRole).toBool());
    EXPECT_FALSE(value("g3", BrowserRowListModel::StackViewRole).toBool());

    // An analysing group of two photos: the spinner, an empty menu; pending
    // and not analysing: the analyse button and "Analyze Now".
    const BrowserRow* g2 = level.listing()->rowWithID("g2");
    ASSERT_TRUE(g2);
    // Changes a copy, so the level's own row stays as it was. Both flags are set each time, so the
    // outcome does not hang on what the listing had.
    BrowserRow analysing = *g2;
    analysing.isActivelyAnalyzing = true;
    analysing.isPendingScan = false;
    EXPECT_EQ(BrowserRowView::trailingControl(level, analysing), BrowserRowView::TrailingControl::spinner);
    EXPECT_EQ(BrowserRowView::menuLabel(level, analysing), QString());
    BrowserRow waiting = *g2;
    waiting.isActivelyAnalyzing = false;
    waiting.isPendingScan = true;
    // The same two photos with the flags swapped: the control and the menu follow the flags of the
    // row passed in, with no scan running.
    EXPECT_EQ(BrowserRowView::trailingControl(level, waiting), BrowserRowView::TrailingControl::analyze);
    EXPECT_EQ(BrowserRowView::menuLabel(level, waiting), QStringLiteral("Analyze Now"));
    EXPECT_EQ(BrowserRowView::menuSymbol(waiting), QStringLiteral("arrow.clockwise"));
}

// Both rows are built by hand and are not in the level's listing; the level passed along only
// gives the context in which their roles are read.
TEST_F(LevelPage, ASinglePhotoRowReadsPhotoAndItsDateAndAStackCellCarriesTheBadge)
{
    BrowserLevelModel& level = root();
    BrowserRow single;
    single.kind = BrowserRow::Kind::singleton;
    single.id = "single:" + m_one.front()->uri();
    single.memberCount = 1;
    single.memberAssetURIs = urisOf(m_one);
    single.coverAssetURIs = urisOf(m_one);
    // A single photo starts and ends at the same moment. The date is the row's own, 800 days
    // before the one m_one was made with.
    single.startDate = single.endDate = kit::Date{1.7e9};
    EXPECT_EQ(BrowserRowView::role(level, single, "cellTitle").toString(), QStringLiteral("Photo"));
    // Asks only that there is some text, so the test does not fix a date format.
    EXPECT_FALSE(BrowserRowView::role(level, single, "subtitle").toString().isEmpty());
    // The label is a fixed text here, not title and subtitle joined as for a group row.
    EXPECT_EQ(BrowserRowView::role(level, single, "accessibilityLabel").toString(), QStringLiteral("Single photo"));

    BrowserRow manual;
    manual.kind = BrowserRow::Kind::stack;
    manual.id = "manual:x";
    manual.offersManualReview = true;
    manual.memberCount = 3;
    manual.memberAssetURIs = urisOf(m_three);
    manual.coverAssetURIs = urisOf(m_three);
    // The row's kind is stack, yet the stackView role is false for this one, which offers a manual
    // review.
    EXPECT_FALSE(BrowserRowView::role(level, manual, "stackView").toBool());
    // The badge gives the member count of 3, where the group rows above give 0.
    EXPECT_EQ(BrowserRowView::role(level, manual, "badgeCount").toInt(), 3);
    const QStringList covers = BrowserRowView::role(level, manual, "coverPhotoUris").toStringList();
    const QStringList minis = BrowserRowView::role(level, manual, "badgeMiniUris").toStringList();
    ASSERT_EQ(covers.size(), 3);
    // With covers a, b, c the badge gets b and c, in the same order.
    EXPECT_EQ(minis, covers.mid(1)) << "the badge never repeats the cover";
    EXPECT_EQ(BrowserRowView::role(level, manual, "trailingBadge").toInt(), int(BrowserRowView::Mark::manualReview));
    EXPECT_EQ(BrowserRowView::role(level, manual, "subtitle").toString(), QStringLiteral("3 photos · Review as stack"));
}

} // namespace
} // namespace pq::ui::list
