import QtQuick
import QtQuick.Controls
import QtTest
import Pelloquintar.Common
import Pelloquintar.Test

// What's-This labels, their callouts, the screen's copy of the mode, the
// tap that ends the mode, the menu toggle and the toolbar titles.
TestCase {
    id: testCase
    name: "WhatsThis"
    width: 600
    height: 400
    visible: true
    when: windowShown

    // A control labelled on the given edge and anchor, under a scope.
    Component {
        id: labelled
        Item {
            id: screen
            property int edge: Qt.TopEdge
            property int anchor: Qt.AlignHCenter
            property string labelText: "Keep this photo"
            property real controlWidth: 80
            readonly property alias scope: whatsThis
            readonly property alias control: control
            readonly property alias label: label
            readonly property alias neighbour: neighbour

            width: 600
            height: 400

            WhatsThisScope {
                id: whatsThis
            }
            Button {
                id: control
                x: 200
                y: 150
                width: screen.controlWidth
                text: "Keep"
                WhatsThisLabel {
                    id: label
                    text: screen.labelText
                    edge: screen.edge
                    anchor: screen.anchor
                    active: whatsThis.active
                }
            }
            Button {
                id: neighbour
                x: 200
                y: control.y + control.height + 8
                width: 300
                text: "Under the callout"
            }
        }
    }

    Component {
        id: dismissible
        Item {
            id: content
            property int clicks: 0
            readonly property alias scope: whatsThis
            readonly property alias button: button

            width: 600
            height: 400

            WhatsThisScope {
                id: whatsThis
            }
            Component.onCompleted: whatsThis.refresh()

            Button {
                id: button
                x: 40
                y: 40
                text: "Keep"
                onClicked: content.clicks++
            }
            WhatsThisTapToDismiss {
                active: whatsThis.active
            }
        }
    }

    Component {
        id: menuWithToggle
        Menu {
            readonly property alias toggle: toggle
            MenuItem {
                text: "Other"
            }
            WhatsThisMenuToggle {
                id: toggle
            }
        }
    }

    Component {
        id: toolButton
        WhatsThisToolButton {
            text: "Settings"
            symbol: "gearshape"
        }
    }

    SignalSpy {
        id: activations
        signalName: "activated"
    }

    function init() {
        PqTest.setReduceMotion(true)
    }

    function cleanup() {
        HelpState.whatsThisModeActive = false
        PqTest.setReduceMotion(false)
        activations.clear()
    }

    function postsSince(count) {
        return PqTest.postedNotifications().slice(count)
    }

    function callout(label) {
        return findChild(label, "callout")
    }

    function test_aStaleCopyHidesTheLabelUntilRefreshed() {
        HelpState.whatsThisModeActive = true
        const screen = createTemporaryObject(labelled, testCase)
        verify(!screen.scope.active)
        verify(!screen.label.visible)
        screen.scope.refresh()
        verify(screen.scope.active)
        verify(screen.label.visible)
        compare(screen.label.opacity, 1)
        // Later changes reach the copy by the notification.
        HelpState.whatsThisModeActive = false
        verify(!screen.scope.active)
        verify(!screen.label.visible)
    }

    function test_aLabelOutsideAnyScopeNeverShows() {
        HelpState.whatsThisModeActive = true
        const made = createTemporaryQmlObject(
                      "import QtQuick; import QtQuick.Controls; import Pelloquintar.Common; "
                      + "Button { text: 'Keep'; WhatsThisLabel { objectName: 'label'; text: 'Keep this photo' } }", testCase)
        verify(!findChild(made, "label").visible)
    }

    function test_placement_data() {
        return [
            {tag: "top-leading", edge: Qt.TopEdge, anchor: Qt.AlignLeading, arrowEdge: Qt.BottomEdge, arrowX: 0.15},
            {tag: "top-centre", edge: Qt.TopEdge, anchor: Qt.AlignHCenter, arrowEdge: Qt.BottomEdge, arrowX: 0.5},
            {tag: "top-trailing", edge: Qt.TopEdge, anchor: Qt.AlignTrailing, arrowEdge: Qt.BottomEdge, arrowX: 0.85},
            {tag: "bottom-leading", edge: Qt.BottomEdge, anchor: Qt.AlignLeading, arrowEdge: Qt.TopEdge, arrowX: 0.15},
            {tag: "bottom-trailing", edge: Qt.BottomEdge, anchor: Qt.AlignTrailing, arrowEdge: Qt.TopEdge, arrowX: 0.85}
        ]
    }

    function test_placement(data) {
        const screen = createTemporaryObject(labelled, testCase, {edge: data.edge, anchor: data.anchor})
        HelpState.whatsThisModeActive = true
        screen.scope.refresh()
        const control = screen.control
        const label = screen.label
        const bubble = callout(label)
        compare(bubble.arrowEdge, data.arrowEdge)
        compare(bubble.arrowX, data.arrowX)
        // 3 pixels outside the control, on its edge.
        if (data.edge === Qt.TopEdge)
            compare(label.y + label.height, -3)
        else
            compare(label.y, control.height + 3)
        // Lined up with the control's leading edge, centre or trailing edge.
        if (data.anchor === Qt.AlignLeading)
            compare(label.x, 0)
        else if (data.anchor === Qt.AlignTrailing)
            compare(label.x + label.width, control.width)
        else
            compare(label.x + label.width / 2, control.width / 2)
        // The control is raised over its neighbours while labelled.
        compare(control.z, 1)
        HelpState.whatsThisModeActive = false
        compare(control.z, 0)
    }

    function test_theCalloutKeepsItsNaturalSize() {
        const longText = "Show when and where this photo was taken, and under which file name"
        const screen = createTemporaryObject(labelled, testCase,
                                             {edge: Qt.TopEdge, anchor: Qt.AlignLeading, labelText: longText,
                                              controlWidth: 28})
        HelpState.whatsThisModeActive = true
        screen.scope.refresh()
        const bubble = callout(screen.label)
        const text = findChild(bubble, "text")
        compare(text.lineCount, 1)
        compare(bubble.width, text.implicitWidth + 20)
        // 6 above and below the text, and 6 more for the arrow below it.
        compare(bubble.height, text.implicitHeight + 18)
        compare(text.y, 6)
        verify(bubble.width > 4 * screen.control.width)
        // Leading edges line up; the bubble reaches past the control.
        compare(screen.label.x, 0)

        screen.edge = Qt.BottomEdge
        compare(text.y, 12)
    }

    function test_labelsFadeUnlessMotionIsReduced() {
        PqTest.setReduceMotion(false)
        const screen = createTemporaryObject(labelled, testCase)
        HelpState.whatsThisModeActive = true
        screen.scope.refresh()
        verify(screen.label.opacity < 1)
        tryCompare(screen.label, "opacity", 1, 1000)
        verify(screen.label.visible)
        HelpState.whatsThisModeActive = false
        verify(screen.label.visible)
        tryCompare(screen.label, "visible", false, 1000)

        PqTest.setReduceMotion(true)
        HelpState.whatsThisModeActive = true
        compare(screen.label.opacity, 1)
        HelpState.whatsThisModeActive = false
        verify(!screen.label.visible)
    }

    function test_aClickThroughACalloutReachesTheButtonUnderIt() {
        const screen = createTemporaryObject(labelled, testCase, {edge: Qt.BottomEdge, anchor: Qt.AlignLeading})
        HelpState.whatsThisModeActive = true
        screen.scope.refresh()
        const bubble = callout(screen.label)
        const point = bubble.mapToItem(screen.neighbour, bubble.width / 2, bubble.height / 2)
        verify(screen.neighbour.contains(point))
        const clicks = clickSpy.createObject(testCase, {target: screen.neighbour})
        mouseClick(bubble, bubble.width / 2, bubble.height / 2)
        compare(clicks.count, 1)
        verify(screen.label.Accessible.ignored)
    }

    Component {
        id: clickSpy
        SignalSpy {
            signalName: "clicked"
        }
    }

    function test_aTapWhileTheModeIsOnEndsItAndStillClicks() {
        const content = createTemporaryObject(dismissible, testCase)
        HelpState.whatsThisModeActive = true
        verify(content.scope.active)
        const before = PqTest.postedNotifications().length
        mouseClick(content.button)
        compare(content.clicks, 1)
        verify(!HelpState.whatsThisModeActive)
        compare(postsSince(before), ["FirstRunHelpDidChange"])
    }

    function test_aTapOutsideTheControlsAlsoEndsTheMode() {
        const content = createTemporaryObject(dismissible, testCase)
        HelpState.whatsThisModeActive = true
        mouseClick(content, 400, 300)
        verify(!HelpState.whatsThisModeActive)
        compare(content.clicks, 0)
    }

    function test_aTapWhileTheModeIsOffOnlyClicks() {
        const content = createTemporaryObject(dismissible, testCase)
        const before = PqTest.postedNotifications().length
        mouseClick(content.button)
        mouseClick(content, 400, 300)
        compare(content.clicks, 1)
        verify(!HelpState.whatsThisModeActive)
        compare(postsSince(before), [])
    }

    function test_aDragDoesNotEndTheMode() {
        const content = createTemporaryObject(dismissible, testCase)
        HelpState.whatsThisModeActive = true
        mousePress(content, 300, 200)
        mouseMove(content, 360, 240)
        mouseRelease(content, 360, 240)
        verify(HelpState.whatsThisModeActive)
    }

    function test_theMenuToggleFlipsTheMode() {
        const menu = createTemporaryObject(menuWithToggle, testCase)
        const toggle = menu.toggle
        activations.target = toggle
        compare(toggle.text, "What's This?")
        compare(toggle.ToolTip.text, "Label the buttons and rails on this screen")
        compare(toggle.Accessible.description, "Shows or hides labels on the controls on this screen")
        verify(!toggle.checked)

        menu.open()
        tryCompare(menu, "opened", true)
        mouseClick(toggle)
        verify(HelpState.whatsThisModeActive)
        verify(toggle.checked)
        compare(activations.count, 1)

        // It follows the mode when something else switches it.
        HelpState.whatsThisModeActive = false
        verify(!toggle.checked)
        HelpState.whatsThisModeActive = true
        verify(toggle.checked)

        tryCompare(menu, "visible", false)
        menu.open()
        tryCompare(menu, "opened", true)
        mouseClick(toggle)
        verify(!HelpState.whatsThisModeActive)
        verify(!toggle.checked)
        compare(activations.count, 1)
    }

    function test_toolbarButtonsShowTheirTitleOnlyInTheMode() {
        const button = createTemporaryObject(toolButton, testCase)
        compare(button.display, AbstractButton.IconOnly)
        button.whatsThisActive = true
        compare(button.display, AbstractButton.TextBesideIcon)
        compare(button.Accessible.name, "Settings")
    }
}
