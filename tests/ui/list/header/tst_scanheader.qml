import QtQuick
import QtQuick.Controls
import QtTest
import Pelloquintar.Common
import Pelloquintar.List
import Pelloquintar.ListHeaderTestRig
import Pelloquintar.Test

TestCase {
    id: testCase
    name: "ScanHeader"
    width: 640
    height: 480
    visible: true
    when: windowShown

    ListHeaderTestRig {
        id: rig
    }

    // The list below the header: it counts the keys that reach it.
    FocusScope {
        id: list
        y: 200
        width: 640
        height: 280
        focus: true

        property int escapes: 0
        property int returns: 0

        Keys.onEscapePressed: list.escapes += 1
        Keys.onReturnPressed: list.returns += 1
    }

    Component {
        id: headerComponent
        ScanStatusHeaderControl {
            width: 600
            status: "812 photos · newest 7/20 ready · 2 with stacks"
        }
    }

    SignalSpy {
        id: stops
        signalName: "stopped"
    }
    SignalSpy {
        id: continues
        signalName: "continued"
    }

    function makeHeader(state) {
        const model = rig.scanHeader(state)
        stops.clear()
        continues.clear()
        stops.target = model
        continues.target = model
        list.escapes = 0
        list.returns = 0
        list.forceActiveFocus()
        return createTemporaryObject(headerComponent, testCase, {model: model})
    }

    function openDetails(header) {
        mouseClick(header)
        const popup = findChild(header, "details")
        tryVerify(() => popup.opened)
        return popup
    }

    function test_withoutScanWorkOnlyTheTextShows() {
        const header = makeHeader("idle")
        verify(!header.interactive)
        verify(!header.enabled)
        verify(!findChild(header, "ring").visible)
        compare(findChild(header, "status").text, "812 photos · newest 7/20 ready · 2 with stacks")
        compare(header.ToolTip.text, "")
        mouseClick(header)
        verify(!header.model.showDetails)
        // Never asked for: not made, or made and hidden.
        const details = findChild(header, "details")
        verify(!details || !details.visible)
    }

    function test_aRunningScanShowsItsRingAndDetails() {
        const header = makeHeader("scanning")
        const ring = findChild(header, "ring")
        verify(ring.visible)
        compare(findChild(ring, "count").text, "7")
        verify(findChild(ring, "count").visible)
        compare(header.ToolTip.text, "Stack scan 2/20 · click for details")
        compare(header.Accessible.name, "Stack scan in progress, 7 of 20 newest groups ready, 7 of 45 groups scanned")
        const popup = openDetails(header)
        compare(findChild(popup.contentItem, "headline").text, "Finding stacks…")
        compare(findChild(popup.contentItem, "detail").text, "Newest 7/20 ready · 2 with stacks · 7/45 scanned")
        verify(findChild(popup.contentItem, "stop").visible)
        verify(!findChild(popup.contentItem, "continue").visible)
        verify(findChild(popup.contentItem, "progress").visible)
        // A second click on the row closes it again.
        header.model.toggleDetails()
        tryVerify(() => !popup.visible)
    }

    function test_escapeStopsARunningScanAndNeverReachesTheList() {
        const header = makeHeader("scanning")
        const popup = openDetails(header)
        keyClick(Qt.Key_Escape)
        compare(stops.count, 1)
        compare(list.escapes, 0)
        tryVerify(() => !popup.visible)
        verify(!header.model.showDetails)
        // Closed: Escape is the list's again.
        list.forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare(list.escapes, 1)
        compare(stops.count, 1)
    }

    function test_returnContinuesAResumableScanAndNeverReachesTheList() {
        const header = makeHeader("resumable")
        verify(findChild(findChild(header, "ring"), "pause").visible)
        compare(header.ToolTip.text, "Stack scan paused · click to continue or review status")
        const popup = openDetails(header)
        verify(findChild(popup.contentItem, "continue").visible)
        verify(!findChild(popup.contentItem, "stop").visible)
        keyClick(Qt.Key_Return)
        compare(continues.count, 1)
        compare(list.returns, 0)
        tryVerify(() => !popup.visible)
    }

    function test_escapeWithNothingToStopOnlyCloses() {
        const header = makeHeader("resumable")
        const popup = openDetails(header)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !popup.visible)
        compare(stops.count, 0)
        compare(list.escapes, 0)
    }

    function test_returnWithNothingToContinueDoesNothing() {
        const header = makeHeader("scanning")
        const popup = openDetails(header)
        keyClick(Qt.Key_Return)
        compare(continues.count, 0)
        compare(list.returns, 0)
        verify(popup.visible)
        mouseClick(findChild(popup.contentItem, "stop"))
        compare(stops.count, 1)
        tryVerify(() => !popup.visible)
    }

    function test_pausedWithoutWorkLeftOffersNoButton() {
        const header = makeHeader("paused")
        verify(header.interactive)
        verify(findChild(findChild(header, "ring"), "pause").visible)
        const popup = openDetails(header)
        compare(findChild(popup.contentItem, "title").text, "Stack scan")
        compare(findChild(popup.contentItem, "headline").text, "Scan paused")
        compare(findChild(popup.contentItem, "detail").text, "1 with stacks · 4/12 groups scanned")
        verify(!findChild(popup.contentItem, "stop").visible)
        verify(!findChild(popup.contentItem, "continue").visible)
        verify(!findChild(popup.contentItem, "progress").visible)
    }

    function test_anIntentScanShowsTheDots() {
        const header = makeHeader("intent")
        const ring = findChild(header, "ring")
        verify(findChild(ring, "ellipsis").visible)
        verify(!findChild(ring, "count").visible)
        compare(header.ToolTip.text, "Analyzing Beach · 30/120 · click to stop")
        tryCompare(ring, "shownFraction", 0.25)
        // A quarter of the ring is drawn, in the ring's tint.
        verify(ring.hasArc)
        compare(ring.sweep, 90)
    }

    function test_theDetailsCloseWhenTheScanWorkEnds() {
        const header = makeHeader("scanning")
        const popup = openDetails(header)
        rig.setState(header.model, "idle")
        tryVerify(() => !popup.visible)
        verify(!findChild(header, "ring").visible)
    }
}
