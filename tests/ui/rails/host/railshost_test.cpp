// ScopedDecisionRailsHost in a window over a real session: the rail's
// commit button opens the confirmation that names the destination, its
// commit button runs the commit and the summary follows; "Change
// destination…" opens the setup sheet; a sheet is made when first wanted
// and opens again after it was closed; the confirmation and the summary
// answer Return and Tab as desktop dialogs do.
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "decisions/reviewdecisionstore.h"
#include "ui/common/defaults.h"
#include "ui/common/quicktestwindow.h"
#include "ui/rails/decisionrailscontroller.h"
#include "ui/rails/railssession.h"

namespace pq::ui::rails::test {
namespace {

// Fixture over a real session with one controller and one window. Each test calls makeSession()
// first, sets up destination and decisions, then calls show(); click(), popup(), key() and
// ringedButton() all work on the window show() made, so none of them may run before it.
class RailsHostView : public pq::test::QmlFixture, public RailsWorld {
protected:
    // The order matters: the QML in the window reads the controller, and the controller was built
    // with the session. Each goes before what it depends on, and the base fixture is torn down
    // last.
    void TearDown() override
    {
        m_window.reset();
        m_controller.reset();
        releaseSession();
        QmlFixture::TearDown();
    }

    // Returns null after recording a failure when the QML can't be created, so callers wrap it in
    // ASSERT_TRUE to stop the test there. Without a chooser the controller is built with a null
    // one, which the test for the empty setup sheet relies on.
    QQuickWindow* show(const sources::DedupAssetList& scope, ui::FolderChooser* chooser = nullptr)
    {
        m_controller = std::make_unique<DecisionRailsController>(
            DecisionRailsServices{m_session, &services().defaults().store(), chooser, &m_stats});
        // Set before the QML is created, so that its first bindings already see the scope.
        m_controller->setScopeAssets(scope);
        QQmlComponent component(&engine());
        // The text is compiled straight from this string; the URL passed with it serves as the
        // base for relative names and as the place shown in error messages.
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Pelloquintar.Rails
            ApplicationWindow {
                id: win
                width: 900; height: 600
                required property DecisionRailsController controller
                ScopedDecisionRailsHost {
                    objectName: "host"
                    anchors.fill: parent
                    controller: win.controller
                }
            }
        )", QUrl(QStringLiteral("qrc:/test/host.qml")));
        // The root declares controller as a required property, so it has to be given at creation;
        // a plain create() would fail.
        QObject* object = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue(m_controller.get())}});
        if (!object) {
            // ASSERT macros return void and can't be used in a function that returns a pointer,
            // hence a recorded failure and an explicit return.
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        // The root of the QML above must stay a window type: for anything else the cast gives
        // null, and the next line uses the pointer.
        m_window.reset(qobject_cast<QQuickWindow*>(object));
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return m_window.get();
    }

    // A failed ASSERT here leaves only this helper; the calling test goes on and fails as well at
    // its next wait.
    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->isVisible());
        // Mouse events take window coordinates, which are those of the scene. A 100 by 40 item at
        // scene position (200, 300) has its centre at (50, 20) in itself and is clicked at (250,
        // 320).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    // Looked up as a plain QObject because a Controls popup is not a QQuickItem; its state is then
    // read through properties by name.
    QObject* popup(const char* name) { return child<QObject>(m_window.get(), name); }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_window.get(), key, modifiers);
    }

    // The button with the keyboard focus, when it shows its ring.
    QString ringedButton() const
    {
        QQuickItem* focus = m_window->activeFocusItem();
        // visualFocus is true only for focus gained by keyboard-like reasons, not by mouse. No
        // focus, focus on something other than a button and focus without a ring all give an empty
        // string, so comparing with a name checks focus and ring together.
        if (!focus || !focus->inherits("QQuickAbstractButton") || !focus->property("visualFocus").toBool())
            return {};
        return focus->objectName();
    }

    // Declared before m_window: members are destroyed in reverse order, so the window goes first
    // even without TearDown().
    std::unique_ptr<DecisionRailsController> m_controller;
    std::unique_ptr<QQuickWindow> m_window;
};

TEST_F(RailsHostView, TheRailsCommitButtonOpensTheConfirmationAndItsButtonCommits)
{
    makeSession();
    m_photos->destination.save(RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    // Three rejected photos, all in the scope, give the count of 3 that both titles below must
    // show.
    sources::DedupAssetList photos = {libraryPhoto(1), libraryPhoto(2), libraryPhoto(3)};
    for (const auto& photo : photos)
        m_session->decisions().store()->reject(photo);
    ASSERT_TRUE(show(photos));

    click(child(m_window.get(), "commitButton"));
    QObject* confirm = popup("commitConfirm");
    // "opened" turns true only once the enter transition has finished, later than "visible", so
    // the clicks that follow meet a popup at rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }));
    EXPECT_EQ(confirm->property("titleText").toString(), QStringLiteral("Move 3 photos to Recently Deleted?"));
    EXPECT_EQ(child<QQuickItem>(confirm, "confirmCommit")->property("text").toString(),
              QStringLiteral("Move to Recently Deleted"));
    EXPECT_EQ(child<QQuickItem>(confirm, "changeDestination")->property("text").toString(),
              QStringLiteral("Change destination…"));

    click(child<QQuickItem>(confirm, "confirmCommit"));
    // Made once the commit has ended.
    QObject* summary = nullptr;
    // The lookup is repeated on each poll, since findChild() gives null until the summary has been
    // made.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        summary = m_window->findChild<QObject*>(QStringLiteral("commitSummary"));
        return summary && summary->property("opened").toBool();
    }));
    EXPECT_FALSE(confirm->property("visible").toBool());
    EXPECT_EQ(summary->property("titleText").toString(), QStringLiteral("Moved 3 photos to Recently Deleted"));
    // One call for all three photos: the commit hands them over as a batch, not one by one.
    EXPECT_EQ(m_photos->destination.calls.size(), 1u);
    EXPECT_TRUE(m_session->decisions().store()->pendingDeleteOrder().empty());

    click(child<QQuickItem>(summary, "summaryOk"));
    // "visible" turns false only after the exit transition, so waiting for it means the popup has
    // fully closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !summary->property("visible").toBool(); }));
    EXPECT_FALSE(m_controller->isBusy());
}

TEST_F(RailsHostView, ASheetIsMadeWhenFirstWantedAndOpensAgainAfterEscapeClosedIt)
{
    makeSession();
    const auto photo = libraryPhoto(1);
    m_session->decisions().store()->keep(photo, false);
    ASSERT_TRUE(show({photo}));
    EXPECT_EQ(m_window->findChild<QObject*>(QStringLiteral("keptSheet")), nullptr) << "made before it was wanted";

    // The first round makes the sheet, the second opens it again after Escape.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        m_controller->setShowKeptSheet(true);
        // Looked up without a wait: the sheet must exist as soon as the setter returns, though it
        // may still be opening.
        QObject* sheet = m_window->findChild<QObject*>(QStringLiteral("keptSheet"));
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }));
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }));
        // Escape closes the sheet from the view's side, and the controller's flag has to follow.
        // Were it left true, the next round would set true over true.
        EXPECT_FALSE(m_controller->showKeptSheet());
    }
}

TEST_F(RailsHostView, CancelClosesTheConfirmationAndChangeDestinationOpensAnEmptySheetWithoutChooser)
{
    makeSession();
    m_photos->destination.save(RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    const auto photo = libraryPhoto(1);
    m_session->decisions().store()->reject(photo);
    ASSERT_TRUE(show({photo}));

    m_controller->commitFlow()->beginCommit();
    QObject* confirm = popup("commitConfirm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }));
    click(child<QQuickItem>(confirm, "cancelCommit"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !confirm->property("visible").toBool(); }));
    // The popup being gone is not enough; the controller must also know that the confirmation has
    // ended, or the next beginCommit() would start from a stale state.
    EXPECT_FALSE(m_controller->commitFlow()->showCommitConfirm());

    m_controller->commitFlow()->beginCommit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }));
    click(child<QQuickItem>(confirm, "changeDestination"));
    // show() was given no folder chooser here, so the empty sheet opens in place of the setup
    // view.
    QObject* empty = popup("emptySetupSheet");
    ASSERT_TRUE(QTest::qWaitFor([&] { return empty->property("opened").toBool(); }));
    EXPECT_EQ(m_controller->commitFlow()->destinationSetupSourceId(), QStringLiteral("apple.photos"));
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_controller->commitFlow()->destinationSetupShown(); }));
    // Leaving the setup sheet ends the whole flow: the confirmation doesn't come back, and neither
    // round has called the destination.
    EXPECT_FALSE(m_controller->commitFlow()->showCommitConfirm());
    EXPECT_TRUE(m_photos->destination.calls.empty());
}

TEST_F(RailsHostView, TheSetupSheetOfChangeDestinationGoesWithoutReadingItsEndedRequest)
{
    makeSession();
    m_photos->destination.save(RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    const auto photo = libraryPhoto(1);
    m_session->decisions().store()->reject(photo);
    QStringList warnings;
    // Connected before show(), so that warnings raised while the QML loads are collected too.
    QObject::connect(&engine(), &QQmlEngine::warnings, [&warnings](const QList<QQmlError>& list) {
        // What a view says when it reads a controller that is gone.
        for (const QQmlError& error : list) {
            const QString text = error.toString();
            if (text.contains(QLatin1String("TypeError")) || text.contains(QLatin1String("ReferenceError")))
                warnings.append(text);
        }
    });
    // With a folder chooser the host opens the real setup view, reached below through its
    // setupView property.
    ASSERT_TRUE(show({photo}, &services().folderChooser()));

    m_controller->commitFlow()->beginCommit();
    QObject* confirm = popup("commitConfirm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }));
    click(child<QQuickItem>(confirm, "changeDestination"));
    QObject* host = child<QObject>(m_window.get(), "host");
    QObject* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        sheet = host->property("setupView").value<QObject*>();
        return sheet && sheet->property("opened").toBool();
    })) << "no setup sheet opened";
    // Choosing the card completes the request: first the controller's flag drops, then the host
    // lets go of its view.
    click(child<QQuickItem>(sheet, "recoverableDeleteCard"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_controller->commitFlow()->destinationSetupShown(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->property("setupView").value<QObject*>() == nullptr; }));
    // The ended request's controller and the sheet are deleted after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deferred deletions were sent explicitly just above, as processEvents() alone may leave them
    // pending. This call then runs whatever they queued, so late warnings arrive before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(RailsHostView, ReturnPressesTheDefaultButtonAndTabRingsEachButtonInTurn)
{
    makeSession();
    m_photos->destination.save(RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    const auto photo = libraryPhoto(1);
    m_session->decisions().store()->reject(photo);
    ASSERT_TRUE(show({photo}));

    // A move to Recently Deleted loses nothing for good: the commit is the
    // default, red as a removal, and Tab rings each button in turn.
    m_controller->commitFlow()->beginCommit();
    QObject* confirm = popup("commitConfirm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }));
    EXPECT_EQ(ringedButton(), QStringLiteral("confirmCommit"));
    EXPECT_TRUE(m_controller->commitFlow()->commitIsDestructive());
    // The start plus three Tabs gives four entries for three buttons; the last equals the first,
    // which shows that focus wraps inside the dialog.
    QStringList forwards{ringedButton()};
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_Tab);
        forwards.append(ringedButton());
    }
    EXPECT_EQ(forwards, (QStringList{QStringLiteral("confirmCommit"), QStringLiteral("changeDestination"),
                                     QStringLiteral("cancelCommit"), QStringLiteral("confirmCommit")}));
    // Shift+Tab arrives in Qt as Key_Backtab with Shift. From the first button it wraps back to
    // the last.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(ringedButton(), QStringLiteral("cancelCommit"));
    // Return presses the focused button: "Cancel" commits nothing.
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !confirm->property("visible").toBool(); }));
    EXPECT_FALSE(m_controller->commitFlow()->showCommitConfirm());
    EXPECT_TRUE(m_photos->destination.calls.empty());

    // Opened again, Return alone commits; the summary's "OK" then has the
    // focus, and Return (Enter alike) closes it.
    m_controller->commitFlow()->beginCommit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }));
    EXPECT_EQ(ringedButton(), QStringLiteral("confirmCommit"));
    key(Qt::Key_Return);
    QObject* summary = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        summary = m_window->findChild<QObject*>(QStringLiteral("commitSummary"));
        return summary && summary->property("opened").toBool();
    }));
    // One call over both rounds, so the cancelled one added none.
    EXPECT_EQ(m_photos->destination.calls.size(), 1u);
    EXPECT_EQ(ringedButton(), QStringLiteral("summaryOk"));
    key(Qt::Key_Tab);
    EXPECT_EQ(ringedButton(), QStringLiteral("summaryOk")) << "the one button keeps the focus";
    // Key_Enter is the keypad's key and a different code from Key_Return, so it needs its own
    // press.
    key(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !summary->property("visible").toBool(); }));
    EXPECT_FALSE(m_controller->commitFlow()->showCommitSummary());
}

TEST_F(RailsHostView, ACommitThatRemovesNothingIsTheDefaultAndEscapeStillCancels)
{
    makeSession();
    m_photos->destination.save(RejectDestinationKind::relocate, std::nullopt, QStringLiteral("Rejects"));
    const auto photo = libraryPhoto(1);
    m_session->decisions().store()->reject(photo);
    ASSERT_TRUE(show({photo}));

    m_controller->commitFlow()->beginCommit();
    QObject* confirm = popup("commitConfirm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }));
    EXPECT_EQ(ringedButton(), QStringLiteral("confirmCommit"));
    // The commit button has the focus here, yet Escape must close the dialog without pressing it.
    key(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !confirm->property("visible").toBool(); }));
    EXPECT_TRUE(m_photos->destination.calls.empty());

    m_controller->commitFlow()->beginCommit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }));
    key(Qt::Key_Return);
    // Waits on the controller's flag instead of the popup, as only the outcome of the commit
    // matters here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->commitFlow()->showCommitSummary(); }));
    EXPECT_EQ(m_photos->destination.calls.size(), 1u);
}

} // namespace
} // namespace pq::ui::rails::test
