import QtQuick
import QtTest
import Pelloquintar.Common
import Pelloquintar.Test

TestCase {
    id: testCase
    name: "CoachCard"
    width: 800
    height: 600
    visible: true
    when: windowShown

    readonly property string longText: "Open it to keep the best photo and reject the rest. ".repeat(12)

    Component {
        id: card
        CoachCard {}
    }

    SignalSpy {
        id: dismissals
        signalName: "dismiss"
    }

    function init() {
        PqTest.setReduceMotion(false)
        dismissals.clear()
    }

    function makeCard(properties) {
        const made = createTemporaryObject(card, testCase, properties)
        dismissals.target = made
        return made
    }

    function test_gotItDismissesOnce() {
        const made = makeCard({title: "This is a burst", bodyText: "Open it to keep the best photo and reject the rest."})
        const button = findChild(made, "gotIt")
        compare(button.text, "Got it")
        mouseClick(button)
        compare(dismissals.count, 1)
    }

    function test_escapeInTheCardDismissesOnce() {
        const made = makeCard({title: "Rank this stack", bodyText: "2 Keep · 1 Reject · 3 Favorite."})
        made.forceActiveFocus()
        verify(findChild(made, "gotIt").activeFocus)
        keyClick(Qt.Key_Escape)
        compare(dismissals.count, 1)
    }

    function test_widthIsCapped_data() {
        return [{tag: "compact", compact: true, max: 300}, {tag: "wide", compact: false, max: 360}]
    }

    function test_widthIsCapped(data) {
        const made = makeCard({title: "Commit when you are sure", bodyText: testCase.longText, compact: data.compact})
        compare(made.width, data.max)
        const shortCard = makeCard({title: "Hi", bodyText: "Short.", compact: data.compact})
        verify(shortCard.width < data.max)
    }

    function test_narrowContainerShrinksTheCard() {
        const column = createTemporaryQmlObject("import QtQuick; Item { width: 180; height: 400 }", testCase)
        const made = createTemporaryObject(card, column, {title: "Narrow", bodyText: testCase.longText})
        compare(made.width, 180)
    }

    function test_longTextWrapsUncut() {
        const made = makeCard({title: "This is a burst", bodyText: testCase.longText})
        const body = findChild(made, "body")
        verify(body.lineCount > 3)
        verify(!body.truncated)
        compare(body.height, body.implicitHeight)
        verify(made.height >= body.y + body.height + 2 * made.padding)
        verify(body.width <= 300 - 2 * 14)
    }

    function test_aNewTitleAnimatesUnlessMotionIsReduced() {
        const made = makeCard({title: "First", bodyText: "Text."})
        made.title = "Second"
        verify(made.animating)
        tryVerify(() => !made.animating, 1000)

        PqTest.setReduceMotion(true)
        made.title = "Third"
        verify(!made.animating)
        compare(findChild(made, "title").parent.opacity, 1)
    }
}
