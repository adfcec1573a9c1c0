// The list screen's chrome over a real level in an offscreen window: the
// toolbar's axis regroups the level, the scan header follows the level and
// the session, the burst coach goes for good with "Got it", F5 reloads at
// the root, and the level sits between its decision rails, which show the
// rejected photos of its pool and reload it after a commit.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "levelpagewindow.h"
#include "decisions/reviewdecisionstore.h"
#include "platform/core/clock.h"
#include "session/pelloquintsession.h"
#include "support/eventually.h"
#include "ui/common/commonservices.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/qmlsetup.h"
#include "ui/list/browserleveldisplay.h"
#include "ui/list/levelrails.h"
#include "ui/list/levelrefresh.h"
#include "ui/rails/decisionassetlistmodel.h"

namespace pq::ui::list {
namespace {

using kit::BrowserAssetGroup;
using kit::BrowserRegroupAxis;
using kit::BrowserRow;
using test::photos;

class LevelChrome : public test::LevelPageWindow {
protected:
    // A root over groups of 3 (g3) and 2 (g2) photos on the year axis.
    BrowserLevelModel& root()
    {
        // Three photos and two, so five in the pool, the number the header texts below are checked
        // for. The sets start 400 days apart and so in different years.
        m_three = photos("three", 3, 1.7e9);
        m_two = photos("two", 2, 1.7e9 + 86400 * 400);
        sources::DedupAssetList all = m_three;
        all.insert(all.end(), m_two.begin(), m_two.end());
        return rootOver(all, {BrowserAssetGroup(kit::AssetList(m_two.begin(), m_two.end()), "Title g2", "g2"),
                              BrowserAssetGroup(kit::AssetList(m_three.begin(), m_three.end()), "Title g3", "g3")});
    }

    bool show(BrowserLevelModel& level) { return LevelPageWindow::show(level, QSize(720, 560)) != nullptr; }

    // Asks the page each time rather than keeping a pointer, so it follows whatever view is on
    // top.
    QQuickItem* view() const { return currentView(); }
    template <class T = QQuickItem>
    T* find(const char* name) const
    {
        // Searches the whole tree under the view by object name and type, and gives null when
        // nothing matches, so callers assert before use.
        return view()->findChild<T*>(QLatin1String(name));
    }
    QObject* texts() const { return view()->property("texts").value<QObject*>(); }
    // The rails hang off the view's host object; without a host the result is null, which the test
    // asserts against.
    LevelRails* levelRails() const
    {
        auto* host = view()->property("host").value<QObject*>();
        return host ? host->property("rails").value<LevelRails*>() : nullptr;
    }

    sources::DedupAssetList m_three;
    sources::DedupAssetList m_two;
};

TEST_F(LevelChrome, TheToolbarsAxisRegroupsTheLevelAndTheHeaderTellsOfIt)
{
    BrowserLevelModel& level = root();
    ASSERT_TRUE(show(level));
    PQ_ASSERT_EVENTUALLY_EQ(level.rowsModel()->count(), 2);
    auto* toolbar = find("toolbar");
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar->property("axis").toString(), QStringLiteral("year"));
    EXPECT_TRUE(toolbar->property("isRoot").toBool());
    auto* header = find("scanHeader");
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->isVisible()) << "nothing to tell of an idle level";

    // Stands in for a pick in the toolbar by invoking axisPicked by name, so no menu has to be
    // opened.
    QMetaObject::invokeMethod(toolbar, "axisPicked", Q_ARG(QString, QStringLiteral("month")));
    EXPECT_EQ(level.structure()->regroupAxisRaw(), QStringLiteral("month"));
    // Calling back() on an empty list is undefined, so this has to stop the test first.
    ASSERT_FALSE(m_library.rootAxisRequests.empty());
    EXPECT_EQ(m_library.rootAxisRequests.back(), BrowserRegroupAxis::month);
    // The toolbar must show the level's new axis, which closes the loop from the pick through the
    // model and back.
    EXPECT_EQ(toolbar->property("axis").toString(), QStringLiteral("month"));

    // The library partitions the new axis: the header tells of it.
    m_library.setPartitioning(true);
    PQ_ASSERT_EVENTUALLY(header->isVisible());
    EXPECT_EQ(texts()->property("headerStatus").toString(), QStringLiteral("Grouping 5 photos by Month…"));
    EXPECT_GT(header->height(), 0);
    // While the grouping runs, the list pane's message for an empty list is the same text as the
    // header's.
    EXPECT_EQ(find("listPane")->property("emptyMessage").toString(), QStringLiteral("Grouping 5 photos by Month…"));
    m_library.setPartitioning(false);
}

TEST_F(LevelChrome, TheHeaderFollowsTheSessionsScan)
{
    BrowserLevelModel& level = root();
    ASSERT_TRUE(show(level));
    PQ_ASSERT_EVENTUALLY_EQ(level.rowsModel()->count(), 2);
    auto* header = find("scanHeader");
    ASSERT_TRUE(header);
    // The scan is requested by id, so g3 has to be registered with its photos first.
    m_session->setScanGroups({session::test::registration("g3", m_three)}, std::nullopt);
    m_session->scan().requestIntentScan("g3", false);
    // Waits for the session before the header, so a failure tells whether the scan did not start
    // or the header did not follow.
    PQ_ASSERT_EVENTUALLY(m_session->scan().isIntentScanning());
    PQ_ASSERT_EVENTUALLY(header->isVisible());
    // The count is that of the whole level, 5, although the scanned group has 3 photos. Only the
    // start is compared, which leaves the rest of the text free.
    EXPECT_TRUE(texts()->property("headerStatus").toString().startsWith(QStringLiteral("5 photos · analyzing")))
        << texts()->property("headerStatus").toString().toStdString();
    auto* control = header->findChild<QQuickItem*>(QStringLiteral("statusControl"));
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->isVisible());
}

TEST_F(LevelChrome, GotItDismissesTheBurstCoachForGood)
{
    // Marks the explainer as completed before the level and its window exist, so they start out in
    // the state in which this test expects the coach.
    m_helpDefaults->setBool(ui::explainerCompletedKey, true);
    BrowserLevelModel& level = root();
    ASSERT_TRUE(show(level));
    // The fixture's groups give no duplicate stack, so one is made by hand from two photos of the
    // pool, with one of them recoverable.
    BrowserRow stack;
    stack.id = "stack";
    stack.kind = BrowserRow::Kind::stack;
    stack.title = "Burst";
    stack.memberCount = 2;
    stack.recoverableCount = 1;
    stack.isDuplicateContent = true;
    stack.memberAssetURIs = {m_three[0]->uri(), m_three[1]->uri()};
    // Puts the row in through the level's pipeline, so the display learns of it as it does of
    // other patched rows.
    level.pipeline()->applyPatchRows({stack});
    settle();
    auto* coach = find("stackCoach");
    ASSERT_TRUE(coach);
    PQ_ASSERT_EVENTUALLY(coach->isVisible());
    EXPECT_GT(coach->height(), 0);
    auto* gotIt = coach->findChild<QQuickItem*>(QStringLiteral("gotIt"));
    ASSERT_TRUE(gotIt);
    QMetaObject::invokeMethod(gotIt, "clicked");
    PQ_ASSERT_EVENTUALLY(!coach->isVisible());
    // The display must agree with the view: the coach is gone from the state as well as from the
    // screen.
    EXPECT_FALSE(level.display()->showStackCoach());
    EXPECT_TRUE(m_helpDefaults->boolean(QStringLiteral("dedupHelpCoachStackDismissed")));
    // Refreshing must not bring the coach back although the stack row was not taken out; the
    // dismissal stored above has to hold.
    level.display()->refreshHelp();
    EXPECT_FALSE(level.display()->showStackCoach()) << "it stays away";
}

TEST_F(LevelChrome, TheRailsShowTheRejectedPhotosOfTheLevelAndF5ReloadsAtTheRoot)
{
    BrowserLevelModel& level = root();
    ASSERT_TRUE(show(level));
    // Counted apart, because the refresh takes two callbacks and F5 at the root must run the
    // second and leave the first alone. The callbacks hold the counters by reference, so these are
    // declared first and outlive the refresh.
    int loads = 0;
    int reloads = 0;
    LevelRefresh refresh(
        [&]() -> QCoro::Task<> {
            ++loads;
            co_return;
        },
        [&]() -> QCoro::Task<> {
            ++reloads;
            co_return;
        });
    // Replaces the view's refresh before the rails are looked at, as they must be found using this
    // same object.
    view()->setProperty("refresh", QVariant::fromValue(&refresh));

    LevelRails* rails = levelRails();
    ASSERT_TRUE(rails);
    EXPECT_EQ(rails->level(), &level);
    EXPECT_EQ(rails->refresh(), &refresh) << "the rails' commit reloads through the view's refresh";
    ASSERT_TRUE(rails->controller());
    auto* screen = find("listScreen");
    auto* host = find("railsHost");
    ASSERT_TRUE(host);
    // The list has to sit in the content area of the rails' host for the rails to frame it.
    EXPECT_EQ(screen->parentItem(), host->property("contentItem").value<QQuickItem*>());

    // A photo outside the level's pool. Both it and one of g3's are rejected in the session's
    // store.
    const auto elsewhere = photos("elsewhere", 1, 1.6e9);
    m_session->decisions().store()->reject(m_three[1]);
    m_session->decisions().store()->reject(elsewhere[0]);
    auto* rejected = find("rejectedRail");
    ASSERT_TRUE(rejected);
    auto* assets = rejected->property("assets").value<rails::DecisionAssetListModel*>();
    ASSERT_TRUE(assets);
    // Two rejections but one row: the rail leaves out the photo that is not in this level.
    PQ_ASSERT_EVENTUALLY_EQ(assets->rowCount(), 1);

    // The key goes to the window, not to a view, and the reload is a coroutine, so its count is
    // waited for.
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    PQ_ASSERT_EVENTUALLY_EQ(reloads, 1);
    EXPECT_EQ(loads, 0);
}

} // namespace
} // namespace pq::ui::list
