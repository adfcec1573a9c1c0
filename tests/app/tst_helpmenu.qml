import QtQuick
import QtQuick.Controls
import QtTest
import Pelloquintar.Common
import Pelloquintar.App
import Pelloquintar.Test

TestCase {
    id: testCase
    name: "HelpMenu"
    when: windowShown

    Component {
        id: windowComponent
        Main {
            content: null
        }
    }

    SignalSpy {
        id: modeSpy
        target: HelpState
        signalName: "whatsThisModeActiveChanged"
    }

    function openWindow() {
        const window = createTemporaryObject(windowComponent, null)
        verify(window)
        waitForRendering(window.contentItem)
        return window
    }

    function helpMenu(window) {
        compare(window.menuBar.count, 1)
        const menu = window.menuBar.menuAt(0)
        compare(menu.title, "Help")
        return menu
    }

    function test_helpHoldsExactlyTheTwoCommandsWithoutKeys() {
        const menu = helpMenu(openWindow())
        compare(menu.count, 2)
        compare(menu.actionAt(0).text, "Pelloquintar Help")
        compare(menu.actionAt(1).text, "What's This?")
        for (let i = 0; i < 2; ++i) {
            const shortcut = menu.actionAt(i).shortcut
            verify(shortcut === undefined || String(shortcut) === "", "item " + i + " has " + shortcut)
        }
    }

    function test_pelloquintarHelpFromTheMenuPostsOpenExplainer() {
        const window = openWindow()
        const menu = helpMenu(window)
        mouseClick(window.menuBar.itemAt(0))
        tryCompare(menu, "opened", true)
        const before = PqTest.postedNotifications().length
        mouseClick(menu.itemAt(0))
        const posted = PqTest.postedNotifications()
        compare(posted.length, before + 1)
        compare(posted[posted.length - 1], "FirstRunHelpOpenExplainer")
        tryCompare(menu, "opened", false)
    }

    function test_twoQuickWhatsThisChoicesFlipTwiceAndPostTwice() {
        const menu = helpMenu(openWindow())
        const before = PqTest.postedNotifications().length
        modeSpy.clear()
        menu.actionAt(1).trigger()
        menu.actionAt(1).trigger()
        // Each choice runs after the caller returns.
        compare(modeSpy.count, 0)
        tryCompare(modeSpy, "count", 2)
        compare(HelpState.whatsThisModeActive, false)
        const posted = PqTest.postedNotifications().slice(before)
        compare(posted, ["FirstRunHelpDidChange", "FirstRunHelpDidChange"])
    }
}
