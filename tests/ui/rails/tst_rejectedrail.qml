import QtQuick
import QtTest
import Pelloquintar.Common
import Pelloquintar.Rails
import Pelloquintar.Test

TestCase {
    id: testCase
    name: "RejectedPhotosRail"
    width: 900
    height: 500
    visible: true
    when: windowShown

    Component {
        id: railComponent
        RejectedPhotosRail {
            width: testCase.width
        }
    }

    Component {
        id: modelComponent
        DecisionAssetListModel {}
    }

    Component {
        id: textsComponent
        RejectDestinationTexts {}
    }

    SignalSpy {
        id: undos
        signalName: "undo"
    }

    SignalSpy {
        id: commits
        signalName: "commit"
    }

    SignalSpy {
        id: opens
        signalName: "open"
    }

    function init() {
        PqTest.setDefault("dedupHelpExplainerCompleted", true)
        PqTest.setDefault("dedupHelpCoachCommitDismissed", false)
        undos.clear()
        commits.clear()
        opens.clear()
    }

    function photos(count) {
        const uris = []
        for (let i = 1; i <= count; ++i)
            uris.push(PqTest.photo(i))
        return uris
    }

    function makeRail(count, properties) {
        const model = createTemporaryObject(modelComponent, testCase)
        model.setUris(photos(count))
        const texts = createTemporaryObject(textsComponent, testCase, {assets: model})
        const all = Object.assign({assets: model, destinationTexts: texts}, properties || {})
        const rail = createTemporaryObject(railComponent, testCase, all)
        undos.target = rail
        commits.target = rail
        opens.target = rail
        return rail
    }

    function test_everyOfTwoHundredPhotosIsReachable() {
        const rail = makeRail(200)
        const strip = findChild(rail, "strip")
        compare(strip.count, 200)
        verify(strip.visible)
        verify(!findChild(rail, "emptySlots").visible)
        verify(strip.contentWidth > strip.width, "the strip scrolls")
        strip.positionViewAtEnd()
        tryVerify(() => strip.itemAtIndex(199) !== null && strip.itemAtIndex(199).mapToItem(strip, 0, 0).x < strip.width)
        const last = strip.itemAtIndex(199)
        const place = last.mapToItem(strip, 0, 0)
        verify(place.x >= 0 && place.x + last.width <= strip.width, "the last cell is in view")
        compare(last.uri, rail.assets.uriAt(199))

        mouseClick(findChild(last, "undo"))
        compare(undos.count, 1)
        compare(undos.signalArguments[0][0], rail.assets.uriAt(199))
        compare(rail.assets.count, 200, "the rail changes only when the host says")
    }

    // Many photos arriving before the first leave nothing moving, seen or
    // not: within 3 s the window stops drawing.
    function test_photosArrivingBeforeTheFirstLeaveTheWindowStill() {
        const rail = makeRail(3)
        waitForRendering(rail)
        const uris = photos(203)
        rail.assets.setUris(uris.slice(3).concat(uris.slice(0, 3)))
        compare(findChild(rail, "strip").count, 203)
        const window = testCase.Window.window
        let frames = 0
        const count = () => ++frames
        window.frameSwapped.connect(count)
        let still = false
        for (let tries = 0; tries < 10 && !still; ++tries) {
            const before = frames
            wait(300)
            still = frames === before
        }
        window.frameSwapped.disconnect(count)
        verify(still, "the window still draws after " + frames + " frames")
    }

    function test_aMouseWheelScrollsTheStrip() {
        const rail = makeRail(60)
        const strip = findChild(rail, "strip")
        compare(strip.contentX, strip.originX)
        mouseWheel(strip, 100, 20, 0, -120)
        tryVerify(() => strip.contentX > strip.originX, 2000, "a turn of the wheel moves the photos along")
        const reached = strip.contentX
        mouseWheel(strip, 100, 20, 0, 120)
        tryVerify(() => strip.contentX < reached, 2000)
        for (let i = 0; i < 5; ++i)
            mouseWheel(strip, 100, 20, 0, 120)
        compare(strip.contentX, strip.originX, "never past the start")
    }

    function test_theHeaderOpensTheSheetAndTheButtonCommits() {
        const rail = makeRail(3)
        compare(findChild(rail, "scopeLine").text, "3 in this group")
        compare(rail.Accessible.name, "Rejected photos, 3")
        mouseClick(findChild(rail, "header"))
        compare(opens.count, 1)
        const button = findChild(rail, "commitButton")
        compare(button.Accessible.name, "Commit 3 rejected photos")
        mouseClick(button)
        compare(commits.count, 1)
    }

    function test_whileCommittingTheButtonSpinsAndIgnoresClicks() {
        const rail = makeRail(4, {isCommitting: true})
        const button = findChild(rail, "commitButton")
        verify(findChild(rail, "commitSpinner").visible)
        verify(findChild(rail, "commitSpinner").running)
        verify(!findChild(rail, "commitSymbol").visible)
        verify(!button.enabled)
        mouseClick(button)
        compare(commits.count, 0)

        const strip = findChild(rail, "strip")
        tryVerify(() => strip.itemAtIndex(0) !== null)
        verify(findChild(strip.itemAtIndex(0), "undo").enabled, "undo stays with the host's say")
        rail.undoEnabled = false
        verify(!findChild(strip.itemAtIndex(0), "undo").enabled)

        rail.isCommitting = false
        verify(button.enabled)
        verify(!findChild(rail, "commitSpinner").visible)
        verify(findChild(rail, "commitSymbol").visible)
    }

    function test_theButtonWearsTheDestinationsSymbolAndColour() {
        const rail = makeRail(2)
        const symbol = findChild(rail, "commitSymbol")
        compare(symbol.name, "tray.and.arrow.down.fill")
        compare(symbol.color, Theme.red)
        PqTest.setDefault("rejectDestination.apple.photos.configured", true)
        PqTest.setDefault("rejectDestination.apple.photos.kind", "relocate")
        compare(symbol.name, "rectangle.stack.badge.plus")
        compare(symbol.color, Theme.accent)
        compare(findChild(rail, "commitButton").Accessible.name, "Move 2 rejected photos")
        PqTest.setDefault("rejectDestination.apple.photos.configured", false)
        PqTest.setDefault("rejectDestination.apple.photos.kind", "")
    }

    // The visible callout text under `item` that reads `text`.
    function findVisibleText(item, text) {
        if (!item || !item.visible || item.opacity === 0)
            return null
        if (item.text === text)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findVisibleText(item.children[i], text)
            if (found)
                return found
        }
        return null
    }

    function test_whatsThisLabelsTheHeaderAndTheButton() {
        const rail = makeRail(2, {commitWhatsThisText: "Sends rejects to Trash"})
        verify(findVisibleText(rail, "Staged until you Commit") === null)
        rail.whatsThisActive = true
        tryVerify(() => findVisibleText(rail, "Staged until you Commit") !== null)
        tryVerify(() => findVisibleText(rail, "Sends rejects to Trash") !== null)
        const header = findChild(rail, "header")
        const label = findVisibleText(rail, "Staged until you Commit")
        verify(label.mapToItem(header, 0, 0).y < 0, "above the header")
    }

    function test_anEmptyRailShowsPlaceholders() {
        const rail = makeRail(0)
        verify(findChild(rail, "emptySlots").visible)
        compare(findChild(rail, "emptySlots").children.length >= 4, true)
        verify(!findChild(rail, "strip").visible)
        verify(!findChild(rail, "commitButton").visible)
        compare(findChild(rail, "scopeLine").text, "In this group")
        compare(rail.Accessible.name, "Rejected photos, empty")
        verify(!rail.coachVisible, "no coach over an empty rail")
    }

    function test_aCoachDismissedOnOneRailLeavesEveryRail() {
        const first = makeRail(2)
        const second = makeRail(3, {y: 200})
        verify(first.coachVisible)
        verify(second.coachVisible)
        compare(findChild(first, "commitCoach").title, "Commit when you are sure")
        compare(findChild(first, "commitCoach").bodyText,
                "Commit moves these to Recently Deleted. Undo from the rail until then.")
        const before = PqTest.postedNotifications().length
        mouseClick(findChild(first, "gotIt"))
        verify(!first.coachVisible)
        verify(!second.coachVisible)
        verify(Defaults.boolValue("dedupHelpCoachCommitDismissed"))
        compare(PqTest.postedNotifications().slice(before), ["FirstRunHelpDidChange"])
    }

    function test_theHostSaysWhenTheCoachMayShow() {
        const rail = makeRail(2, {coachBody: "Commit moves these to Trash. Undo from the rail until then."})
        verify(rail.coachVisible)
        compare(findChild(rail, "commitCoach").bodyText, "Commit moves these to Trash. Undo from the rail until then.")
        rail.blocksCommitCoach = true
        verify(!rail.coachVisible)
        rail.blocksCommitCoach = false
        rail.suppressCommitCoach = true
        verify(!rail.coachVisible)
        rail.suppressCommitCoach = false
        verify(rail.coachVisible)
        rail.assets.setUris([])
        verify(!rail.coachVisible)
    }
}
