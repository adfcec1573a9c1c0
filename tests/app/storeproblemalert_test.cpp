// The window's alert of problems with the stored files: one alert per
// standing problem, in the order they came, showing the problem's words as
// they stand when it shows; the button that acknowledges is the go-ahead,
// "Not Now" and Escape close it without. The dialog of the real main
// window: a title, the user's words, the files behind "Show Details".
#include "app/storeproblemalert.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "app/compositionroot.h"
#include "app/contentcontroller.h"
#include "platform/core/clock.h"
#include "storage/stores/storeproblems.h"
#include "support/eventually.h"
#include "support/qtwait.h"
#include "ui/common/commonservices.h"
#include "ui/common/qmlsetup.h"

namespace {

using pq::app::StoreProblemAlert;
using pq::storage::StoreProblems;

// Derives the title from the message, so "disk full" gets the title "Title of disk full" and a
// test can tell which problem is showing. No onSeen is set; a test that counts go-aheads adds its
// own.
StoreProblems::Problem problem(StoreProblems::Kind kind, const char* file, const char* message)
{
    StoreProblems::Problem p;
    p.kind = kind;
    p.file = QString::fromLatin1(file);
    p.title = QStringLiteral("Title of ") + QString::fromLatin1(message);
    p.message = QString::fromLatin1(message);
    return p;
}

// Lets the alert drop what was resolved.
void settle()
{
    // Several passes, so that events posted while one pass runs can be handled by the next.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST(StoreProblemAlert, EachStandingProblemIsOneAlertInTurnAndOnlyItsButtonAcknowledges)
{
    // Declared before the alert, so that the board outlives the alert built on it.
    StoreProblems board;
    int seen = 0;
    StoreProblems::Problem salvaged = problem(StoreProblems::Kind::setAside, "/d/review-decisions.json", "kept 3");
    salvaged.onSeen = [&] { ++seen; };
    board.report(salvaged);
    // File and kind pick out the problem just reported. The three texts come back below as text(),
    // details() and acknowledgeText().
    board.describe(salvaged.file, salvaged.kind, QStringLiteral("3 photo decisions could be read."),
                   QStringLiteral("File: /d/review-decisions.json"), QStringLiteral("Use the Decisions Read"));

    StoreProblemAlert alert(board);
    // showing() is a count, not a flag: 1 here, 2 once the failed save is reported, 1 after the
    // cancel and 0 after the acknowledgement.
    ASSERT_EQ(alert.showing(), 1) << "a problem reported before the window is shown";
    EXPECT_EQ(alert.title(), QStringLiteral("Title of kept 3"));
    EXPECT_EQ(alert.text(), QStringLiteral("3 photo decisions could be read.")) << "the user's words, not the paths";
    EXPECT_EQ(alert.details(), QStringLiteral("File: /d/review-decisions.json"));
    EXPECT_EQ(alert.acknowledgeText(), QStringLiteral("Use the Decisions Read"));
    EXPECT_TRUE(alert.canCancel()) << "a hold can wait";

    const auto failed = problem(StoreProblems::Kind::saveFailed, "/d/cleanup-stats.json", "disk full");
    board.report(failed);
    // The same file and kind as the line before, so the count goes up by one, not two.
    board.report(failed);
    EXPECT_EQ(alert.showing(), 2) << "one alert for a failure told twice";
    EXPECT_EQ(alert.title(), QStringLiteral("Title of kept 3")) << "in the order they came";

    alert.cancel();
    EXPECT_EQ(seen, 0) << "not now is no go-ahead";
    // Cancelling takes the alert out of the queue but leaves its problem on the board: two
    // problems, one alert.
    EXPECT_EQ(board.problems().size(), 2u) << "the hold stands";
    ASSERT_EQ(alert.showing(), 1);
    EXPECT_EQ(alert.text(), QStringLiteral("disk full")) << "without words of its own, the message";
    EXPECT_TRUE(alert.details().isEmpty());
    EXPECT_EQ(alert.acknowledgeText(), StoreProblemAlert::okText);
    EXPECT_FALSE(alert.canCancel());
    alert.acknowledge();
    EXPECT_EQ(alert.showing(), 0);
    // For a failed save the acknowledgement closes only the alert; the board's entry goes when
    // resolve is called with its file and kind.
    EXPECT_TRUE(board.hasFailures()) << "a failure stays until its store resolves it";

    board.resolve(failed.file, failed.kind);
    board.report(failed);
    EXPECT_EQ(alert.showing(), 1) << "failing again after it was resolved is news again";
    alert.acknowledge();
    // The set-aside problem was only cancelled, and the failed save carries no onSeen, so the
    // counter never moved.
    EXPECT_EQ(seen, 0);
}

TEST(StoreProblemAlert, AProblemToldAgainShowsItsNewWordsAndOneResolvedIsNotShown)
{
    StoreProblems board;
    // Made while the board is still empty, so here the problems reach an alert that is already
    // listening, unlike in the test above.
    StoreProblemAlert alert(board);
    int seen = 0;
    auto early = problem(StoreProblems::Kind::setAside, "/d/review-decisions.json", "could not be used");
    early.onSeen = [&] { ++seen; };
    board.report(early);
    // The salvage's final words replace the early ones in one go.
    board.resolve(early.file, early.kind);
    auto salvaged = problem(StoreProblems::Kind::setAside, "/d/review-decisions.json", "kept 252");
    // Adds 10 where the early callback adds 1, so the total tells which ran: 10 for this one
    // alone, 1 for the early one, 11 for both.
    salvaged.onSeen = [&] { seen += 10; };
    board.report(salvaged);
    settle();
    ASSERT_EQ(alert.showing(), 1) << "one alert, not one per wording";
    EXPECT_EQ(alert.text(), QStringLiteral("kept 252"));
    alert.acknowledge();
    EXPECT_EQ(seen, 10) << "the go-ahead is for the words the user read";

    board.report(problem(StoreProblems::Kind::unreadable, "/d/other.json", "unreadable"));
    // No events are processed between the report and this call, so the problem is gone before the
    // event loop gets a turn.
    board.resolve(QStringLiteral("/d/other.json"), StoreProblems::Kind::unreadable);
    settle();
    EXPECT_EQ(alert.showing(), 0) << "resolved before it was seen";
}

class StoreProblemDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pq::ui::configureQuickControls(true); }

    pq::app::ContentController m_content{[] {
        pq::app::ContentController::Model made;
        made.object = std::make_shared<QObject>();
        return made;
    }};
};

TEST_F(StoreProblemDialogTest, TheDialogHasATitleTheDetailsBehindAButtonAndEscapeDoesNotAcknowledge)
{
    auto services = pq::ui::CommonServices::inMemory(pq::platform::Clock::system());
    QQmlEngine engine;
    services->install(engine);
    QQuickWindow* window =
        pq::app::createMainWindow(engine, *services, {{QStringLiteral("content"), QVariant::fromValue(&m_content)}});
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The Escape key sent later needs a window that is active, so that an item in it holds the
    // keyboard focus.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    StoreProblems board;
    int seen = 0;
    auto salvaged = problem(StoreProblems::Kind::setAside, "/d/review-decisions.json", "kept 252");
    salvaged.title = QStringLiteral("Your review decisions were damaged");
    salvaged.onSeen = [&] { ++seen; };
    board.report(salvaged);
    board.describe(salvaged.file, salvaged.kind, QStringLiteral("252 photo decisions could be read."),
                   QStringLiteral("File: /d/review-decisions.json"), QStringLiteral("Use the Decisions Read"));
    StoreProblemAlert alert(board);
    // The window takes the alert by property name, and the problem is already on the board by
    // then: the dialog has to open for what it finds, not only for later changes.
    window->setProperty("storeProblems", QVariant::fromValue(&alert));

    QObject* dialog = window->findChild<QObject*>(QStringLiteral("storeProblemDialog"));
    ASSERT_TRUE(dialog);
    // "opened" turns true only when the opening transition has ended, so the checks and keys below
    // do not meet a half-open dialog.
    PQ_ASSERT_EVENTUALLY(dialog->property("opened").toBool());
    // Gives null both for an item that does not exist and for one that is hidden, so the check on
    // the details holds whichever way the dialog keeps them back. Items are looked up afresh on
    // each call.
    const auto shown = [&](const char* name) {
        auto* item = window->findChild<QQuickItem*>(QString::fromLatin1(name));
        return item && item->isVisible() ? item : nullptr;
    };
    ASSERT_TRUE(shown("storeProblemTitle"));
    EXPECT_EQ(shown("storeProblemTitle")->property("text").toString(), QStringLiteral("Your review decisions were damaged"));
    ASSERT_TRUE(shown("storeProblemText"));
    EXPECT_FALSE(shown("storeProblemText")->property("text").toString().contains(u'/')) << "no paths up front";
    EXPECT_FALSE(shown("storeProblemDetails"));
    ASSERT_TRUE(shown("storeProblemAcknowledgeButton"));
    EXPECT_EQ(shown("storeProblemAcknowledgeButton")->property("text").toString(), QStringLiteral("Use the Decisions Read"));
    EXPECT_TRUE(shown("storeProblemCancelButton"));

    QMetaObject::invokeMethod(shown("showDetailsButton"), "clicked");
    PQ_ASSERT_EVENTUALLY(shown("storeProblemDetails") != nullptr);
    EXPECT_EQ(shown("storeProblemDetails")->property("text").toString(), QStringLiteral("File: /d/review-decisions.json"));

    QTest::keyClick(window, Qt::Key_Escape);
    PQ_ASSERT_EVENTUALLY(!dialog->property("visible").toBool());
    EXPECT_EQ(seen, 0) << "Escape closes it as Not Now would";
    // As with cancel(), the problem stays on the board while its alert is gone.
    EXPECT_EQ(board.problems().size(), 1u);
    EXPECT_EQ(alert.showing(), 0);

    // Told again: the button that acknowledges is the go-ahead.
    board.resolve(salvaged.file, salvaged.kind);
    // The resolve just before clears the entry that was still standing, so this report counts as a
    // new problem and brings the dialog back although its last alert was cancelled.
    board.report(salvaged);
    PQ_ASSERT_EVENTUALLY(dialog->property("opened").toBool());
    QMetaObject::invokeMethod(shown("storeProblemAcknowledgeButton"), "clicked");
    PQ_ASSERT_EVENTUALLY(!dialog->property("visible").toBool());
    EXPECT_EQ(seen, 1);
    // Going ahead on a set-aside problem takes it off the board, whereas an acknowledged failed
    // save stays there.
    EXPECT_TRUE(board.problems().empty());
}

// Follows the keyboard alone: where the focus starts, which buttons Tab visits, and what Return
// does in a dialog with two choices and then in one with a single button.
TEST_F(StoreProblemDialogTest, ReturnPressesNotNowWhereThereIsOneAndTabRingsEachButton)
{
    auto services = pq::ui::CommonServices::inMemory(pq::platform::Clock::system());
    QQmlEngine engine;
    services->install(engine);
    QQuickWindow* window =
        pq::app::createMainWindow(engine, *services, {{QStringLiteral("content"), QVariant::fromValue(&m_content)}});
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    StoreProblems board;
    int seen = 0;
    auto held = problem(StoreProblems::Kind::setAside, "/d/review-decisions.json", "kept 252");
    held.onSeen = [&] { ++seen; };
    board.report(held);
    board.describe(held.file, held.kind, QStringLiteral("252 photo decisions could be read."),
                   QStringLiteral("File: /d/review-decisions.json"), QStringLiteral("Use the Decisions Read"));
    StoreProblemAlert alert(board);
    window->setProperty("storeProblems", QVariant::fromValue(&alert));
    QObject* dialog = window->findChild<QObject*>(QStringLiteral("storeProblemDialog"));
    ASSERT_TRUE(dialog);
    PQ_ASSERT_EVENTUALLY(dialog->property("opened").toBool());

    // Names the focused item only while it shows its focus ring; an item focused without the ring
    // gives an empty string, so the checks fail if the user could not see where Return would land.
    const auto ringed = [&] {
        QQuickItem* focus = window->activeFocusItem();
        return focus && focus->property("visualFocus").toBool() ? focus->objectName() : QString();
    };
    // Going ahead is the user's choice: "Not Now" is the default.
    PQ_ASSERT_EVENTUALLY(ringed() == QStringLiteral("storeProblemCancelButton"));
    QStringList order;
    // Three tabs from the cancel button go to the acknowledge button, the details button and back
    // to the cancel button. The loop thus ends where it began, and the Return below presses
    // cancel.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        order.append(ringed());
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("storeProblemAcknowledgeButton"), QStringLiteral("showDetailsButton"),
                                  QStringLiteral("storeProblemCancelButton")}));
    QTest::keyClick(window, Qt::Key_Return);
    PQ_ASSERT_EVENTUALLY(!dialog->property("visible").toBool());
    EXPECT_EQ(seen, 0) << "Return went ahead";

    // A problem that is mere news has only its "OK", the default.
    auto news = problem(StoreProblems::Kind::unreadable, "/d/other.json", "unreadable");
    // No describe call follows, so the button keeps its standard text. The held problem is still
    // on the board, but its alert was cancelled and does not come back.
    board.report(news);
    PQ_ASSERT_EVENTUALLY(dialog->property("opened").toBool());
    EXPECT_EQ(window->findChild<QQuickItem*>(QStringLiteral("storeProblemAcknowledgeButton"))->property("text").toString(),
              QStringLiteral("OK"));
    // Return goes to whichever item has the focus, so the key waits until the focus has moved to
    // the only button.
    PQ_ASSERT_EVENTUALLY(ringed() == QStringLiteral("storeProblemAcknowledgeButton"));
    QTest::keyClick(window, Qt::Key_Return);
    PQ_ASSERT_EVENTUALLY(!dialog->property("visible").toBool());
    EXPECT_EQ(alert.showing(), 0);
    // This problem has no onSeen, and the held one was never acknowledged, so the counter is still
    // zero.
    EXPECT_EQ(seen, 0);
}

} // namespace
