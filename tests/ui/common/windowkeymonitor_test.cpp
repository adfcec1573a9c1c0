/*
 * Clicks keys into real windows and checks which of them a window-wide monitor hands to its host's
 * callback and which go on to the focused item. The fixture opens a QML screen, finds its host and
 * target items and registers a callback that records each key it is asked about in one shared
 * list; the target counts the presses that get past the monitor. A window has to be opened before
 * the callback is registered, because opening sets the host item that the registration is tied to.
 * The object that add() returns keeps the registration alive, so the tests hold it in a local
 * variable for as long as the host is to be asked.
 */
#include "ui/common/windowkeymonitor.h"
#include "ui/common/keypress.h"

#include <QSignalSpy>

#include "quicktestwindow.h"
#include "support/eventually.h"

using pq::ui::KeyPress;
using pq::ui::WindowKeyMonitor;

namespace {

// A window whose focused item counts the keys that reach it, with a menu,
// a dialog, a tool tip and a text field to open or focus.
const QByteArray screen = R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 400; height: 300
    property alias target: target
    Item {
        id: target
        objectName: "target"
        anchors.fill: parent
        focus: true
        property int presses: 0
        Keys.onPressed: presses++
    }
    Item { objectName: "host"; anchors.fill: parent }
    TextField { objectName: "field"; y: 250 }
    Button {
        objectName: "button"; x: 300; y: 250; text: "Commit"
        focusPolicy: Qt.StrongFocus
        property int clicks: 0
        onClicked: clicks++
    }
    Menu { objectName: "menu"; MenuItem { text: "One" } }
    Dialog { objectName: "dialog"; modal: true; title: "Dialog"; standardButtons: Dialog.Ok }
    ToolTip { objectName: "tip"; text: "Tip" }
}
)";

class WindowKeyMonitorTest : public pq::test::QmlFixture {
protected:
    // Points m_host and m_target at the newest window opened this way. A window made with
    // window(screen) directly leaves both as they were, which the tests with a second window rely
    // on.
    QQuickWindow* open(bool activate = true)
    {
        QQuickWindow* w = window(screen, activate);
        m_host = child(w, "host");
        m_target = child(w, "target");
        return w;
    }

    // Needs open() first, as m_host is null until then. The key is recorded before the answer is
    // given, so m_keys also holds keys that the host declined.
    WindowKeyMonitor::Registration watch(bool takes = true)
    {
        return m_monitor.add(m_host, [this, takes](const KeyPress& key) {
            m_keys.push_back(key);
            return takes;
        });
    }

    int targetPresses() const { return m_target->property("presses").toInt(); }

    // A failed ASSERT returns from this helper alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to end the test too. The wait is there because a popup reports
    // opened only once its enter transition is over.
    static void openPopup(QQuickWindow* window, const char* name)
    {
        QObject* popup = child<QObject>(window, name);
        ASSERT_TRUE(popup);
        QMetaObject::invokeMethod(popup, "open");
        PQ_ASSERT_EVENTUALLY(popup->property("opened").toBool());
    }

    // Registrations are locals of the test bodies, so they end before the fixture destroys the
    // monitor.
    WindowKeyMonitor m_monitor;
    QQuickItem* m_host = nullptr;
    QQuickItem* m_target = nullptr;
    std::vector<KeyPress> m_keys;
};

} // namespace

TEST_F(WindowKeyMonitorTest, AKeyTheHostTakesIsConsumedOnce)
{
    QQuickWindow* w = open();
    auto registration = watch();
    QTest::keyClick(w, Qt::Key_2);
    ASSERT_EQ(m_keys.size(), 1u);
    EXPECT_EQ(m_keys[0].key, Qt::Key_2);
    EXPECT_EQ(m_keys[0].text, QStringLiteral("2"));
    EXPECT_TRUE(m_keys[0].isPlain());
    EXPECT_EQ(targetPresses(), 0);
}

TEST_F(WindowKeyMonitorTest, ModifiersAreNamedAsTheKeyTablesNameThem)
{
    QQuickWindow* w = open();
    auto registration = watch();
    // Qt's Control is expected as command, Alt as option and Meta as control, which is how Qt maps
    // the keys of a Mac keyboard.
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClick(w, Qt::Key_Up, Qt::MetaModifier);
    ASSERT_EQ(m_keys.size(), 3u);
    EXPECT_TRUE(m_keys[0].command);
    EXPECT_FALSE(m_keys[0].option || m_keys[0].control || m_keys[0].shift);
    EXPECT_TRUE(m_keys[1].option && m_keys[1].shift);
    EXPECT_FALSE(m_keys[1].command || m_keys[1].control);
    EXPECT_TRUE(m_keys[2].control);
    EXPECT_FALSE(m_keys[2].command || m_keys[2].option);
}

TEST_F(WindowKeyMonitorTest, AKeyTheHostDeclinesPassesOn)
{
    QQuickWindow* w = open();
    auto registration = watch(false);
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(m_keys.size(), 1u);
    EXPECT_EQ(targetPresses(), 1);
}

TEST_F(WindowKeyMonitorTest, KeysOfAnotherWindowPassOn)
{
    open();
    auto registration = watch();
    // Opened without open(), so the host and its registration stay with the first window.
    QQuickWindow* other = window(screen);
    QQuickItem* otherTarget = child(other, "target");
    QTest::keyClick(other, Qt::Key_1);
    EXPECT_TRUE(m_keys.empty());
    EXPECT_EQ(otherTarget->property("presses").toInt(), 1);
}

TEST_F(WindowKeyMonitorTest, KeysOfAnInactiveWindowPassOn)
{
    QQuickWindow* w = open();
    auto registration = watch();
    window(screen);
    PQ_ASSERT_EVENTUALLY(!w->isActive());
    // The click is sent to the window itself and so arrives although the window is inactive; the
    // empty list shows that the host was not asked.
    QTest::keyClick(w, Qt::Key_1);
    EXPECT_TRUE(m_keys.empty());
}

TEST_F(WindowKeyMonitorTest, KeysPassOnWhileAMenuOrADialogIsOpen)
{
    for (const char* popup : {"menu", "dialog"}) {
        SCOPED_TRACE(popup);
        // The list belongs to the fixture, so the key recorded at the end of the menu's pass has
        // to go before the dialog's pass.
        m_keys.clear();
        QQuickWindow* w = open();
        auto registration = watch();
        ASSERT_NO_FATAL_FAILURE(openPopup(w, popup));
        QTest::keyClick(w, Qt::Key_1);
        EXPECT_TRUE(m_keys.empty());
        QObject* opened = child<QObject>(w, popup);
        QMetaObject::invokeMethod(opened, "close");
        // Waits for visible and not for opened, because a popup stays visible until its exit
        // transition has finished.
        PQ_ASSERT_EVENTUALLY(!opened->property("visible").toBool());
        // The host gets no keys while its window is inactive, so the window must be active again
        // before the second click.
        w->requestActivate();
        PQ_ASSERT_EVENTUALLY(w->isActive());
        QTest::keyClick(w, Qt::Key_1);
        EXPECT_EQ(m_keys.size(), 1u) << "keys reach the host again once it closed";
    }
}

TEST_F(WindowKeyMonitorTest, AToolTipDoesNotStopTheHost)
{
    QQuickWindow* w = open();
    auto registration = watch();
    // A tool tip is a popup as well, so an open popup alone must not silence the host.
    ASSERT_NO_FATAL_FAILURE(openPopup(w, "tip"));
    QTest::keyClick(w, Qt::Key_1);
    EXPECT_EQ(m_keys.size(), 1u);
}

TEST_F(WindowKeyMonitorTest, KeysPassOnWhileATextFieldHasTheFocus)
{
    QQuickWindow* w = open();
    auto registration = watch();
    QQuickItem* field = child(w, "field");
    field->forceActiveFocus();
    PQ_ASSERT_EVENTUALLY(field->hasActiveFocus());
    QTest::keyClick(w, Qt::Key_A);
    EXPECT_TRUE(m_keys.empty());
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("a"));
}

TEST_F(WindowKeyMonitorTest, AButtonReachedWithTabAnswersReturnAndSpaceItself)
{
    // In each row clicks and hostKeys add up to 1: the key is answered by the button or by the
    // host, not by both.
    struct Case {
        const char* name;
        Qt::FocusReason reason;
        Qt::Key key;
        int clicks;
        std::size_t hostKeys;
    };
    // Focus given by a click shows no ring: the screen keeps its keys.
    const Case cases[] = {
        {"Return on a ringed button", Qt::TabFocusReason, Qt::Key_Return, 1, 0},
        {"Enter on a ringed button", Qt::BacktabFocusReason, Qt::Key_Enter, 1, 0},
        {"Space on a ringed button", Qt::TabFocusReason, Qt::Key_Space, 1, 0},
        {"another key on a ringed button", Qt::TabFocusReason, Qt::Key_1, 0, 1},
        {"Return on a clicked button", Qt::MouseFocusReason, Qt::Key_Return, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so the button's click count starts at 0.
        QQuickWindow* w = open();
        auto registration = watch();
        QQuickItem* button = child(w, "button");
        button->forceActiveFocus(c.reason);
        PQ_ASSERT_EVENTUALLY(button->hasActiveFocus());
        QTest::keyClick(w, c.key);
        EXPECT_EQ(button->property("clicks").toInt(), c.clicks);
        EXPECT_EQ(m_keys.size(), c.hostKeys);
        m_keys.clear();
    }
}

TEST_F(WindowKeyMonitorTest, AHiddenHostIsNotAsked)
{
    QQuickWindow* w = open();
    auto registration = watch();
    m_host->setVisible(false);
    QTest::keyClick(w, Qt::Key_1);
    EXPECT_TRUE(m_keys.empty());
    EXPECT_EQ(targetPresses(), 1);
}

TEST_F(WindowKeyMonitorTest, HostsAreAskedNewestFirstUntilOneTakesTheKey)
{
    QQuickWindow* w = open();
    std::vector<int> asked;
    auto older = m_monitor.add(m_host, [&](const KeyPress&) {
        asked.push_back(1);
        return true;
    });
    auto newer = m_monitor.add(m_host, [&](const KeyPress&) {
        asked.push_back(2);
        return false;
    });
    QTest::keyClick(w, Qt::Key_1);
    EXPECT_EQ(asked, (std::vector<int>{2, 1}));
    asked.clear();
    older.reset();
    QTest::keyClick(w, Qt::Key_1);
    // With the older host gone, the newer one declines and the key reaches the target. The first
    // click was taken by the older host, so the target has counted 1 press in all.
    EXPECT_EQ(asked, std::vector<int>{2});
    EXPECT_EQ(targetPresses(), 1);
}

TEST_F(WindowKeyMonitorTest, AnEndedRegistrationOrADeletedHostIsNotAsked)
{
    QQuickWindow* w = open();
    {
        auto registration = watch();
    }
    QTest::keyClick(w, Qt::Key_1);
    EXPECT_TRUE(m_keys.empty());

    auto registration = watch();
    // The registration outlives its host here, and m_host dangles from now on, so nothing below
    // may use it.
    delete m_host;
    QTest::keyClick(w, Qt::Key_1);
    EXPECT_TRUE(m_keys.empty());
    // One press from each click: the first after the registration ended, the second after the host
    // was deleted.
    EXPECT_EQ(targetPresses(), 2);
}
