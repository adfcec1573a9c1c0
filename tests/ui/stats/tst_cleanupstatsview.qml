import QtQuick
import QtQuick.Controls
import QtTest
import Pelloquintar.Stats
import Pelloquintar.StatsFixtures
import Pelloquintar.Test

TestCase {
    id: testCase
    name: "CleanupStatsView"
    width: 560
    height: 900
    visible: true
    when: windowShown

    // The view before the fixture: it goes first, while its model lives.
    Component {
        id: harness
        Item {
            id: made

            property alias view: statsView
            property alias fixture: statsFixture
            property string scenario: "empty"

            width: testCase.width
            height: testCase.height

            CleanupStatsView {
                id: statsView
                anchors.fill: parent
                model: statsFixture.model
            }
            StatsFixture {
                id: statsFixture
                scenario: made.scenario
            }
        }
    }

    Component {
        id: sheetHarness
        Item {
            property alias sheet: statsSheet
            property alias fixture: sheetFixture

            CleanupStatsSheet {
                id: statsSheet
                model: sheetFixture.model
            }
            StatsFixture {
                id: sheetFixture
                scenario: "sample"
            }
        }
    }

    // The screen inside controls that take the desktop's palette, as the
    // window's do: grey buttons on a dark desktop.
    Component {
        id: desktopHarness
        Control {
            id: desktop

            property bool dark: false
            readonly property alias view: paletteView

            width: testCase.width
            height: testCase.height
            palette.button: dark ? "#5f5f62" : "#efefef"
            palette.buttonText: dark ? "#ffffff" : "#000000"
            palette.window: dark ? "#323232" : "#efefef"

            contentItem: CleanupStatsView {
                id: paletteView
                model: paletteFixture.model
            }
            StatsFixture {
                id: paletteFixture
                scenario: "sample"
            }
        }
    }

    function makeView(scenario) {
        const made = createTemporaryObject(harness, testCase, {scenario: scenario})
        waitForRendering(made.view)
        return made
    }

    function shown(view, objectName) {
        const item = findChild(view, objectName)
        verify(item, objectName)
        return item.visible
    }

    // Scrolls the screen until the control is in view, and returns it.
    function reveal(view, objectName) {
        const item = findChild(view, objectName)
        verify(item, objectName)
        const flick = findChild(view, "scroll")
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        flick.contentY = Math.max(0, Math.min(top - 40, flick.contentHeight - flick.height))
        waitForRendering(view)
        verify(item.mapToItem(flick, 0, 0).y >= 0, objectName)
        verify(item.mapToItem(flick, 0, item.height).y <= flick.height, objectName)
        return item
    }

    function test_theSampleShowsEverySection() {
        const made = makeView("sample")
        compare(findChild(made.view, "bytesText").text, "At least 155.1 MB")
        compare(findChild(made.view, "removedText").text, "39 photos removed")
        verify(!shown(made.view, "emptyTitle"))
        verify(shown(made.view, "chartSection"))
        for (const list of ["topCountries", "topCities", "topDays", "sources"])
            verify(shown(made.view, list), list)
        // The build's placeholder domain is not named.
        verify(findChild(made.view, "communityText").text.startsWith("Coming soon — "))
        verify(findChild(made.view, "pendingText").text.startsWith("in "), "removed photos wait; nothing is given back yet")
        verify(findChild(made.view, "resetButton").enabled)
    }

    function test_theSharingSwitchSetsTheStoresChoice() {
        const made = makeView("sample")
        const toggle = reveal(made.view, "shareSwitch")
        const subtitle = findChild(made.view, "shareSubtitle")
        verify(!toggle.checked)
        compare(subtitle.text, "Off — nothing leaves this device")

        mouseClick(toggle)
        verify(made.fixture.shareOptIn)
        // With the fixture's clock: the moment of the click.
        compare(made.fixture.shareOptInUpdatedAt, "2025-06-14T12:00:00Z")
        verify(toggle.checked)
        compare(subtitle.text, "Counts, bytes, and day / country / city totals only")
        // Sharing starts the upload, and the community totals arrive.
        tryVerify(() => findChild(made.view, "communityText").text.startsWith("Pelloquintar users have given back "))

        mouseClick(toggle)
        verify(!made.fixture.shareOptIn)
        verify(!toggle.checked)
        compare(subtitle.text, "Off — nothing leaves this device")
    }

    function test_withoutAServerTheSwitchIsOffAndDisabled() {
        const made = makeView("noServer")
        const toggle = reveal(made.view, "shareSwitch")
        verify(!toggle.enabled)
        verify(!toggle.checked)
        const subtitle = findChild(made.view, "shareSubtitle").text
        verify(subtitle.startsWith("Sharing needs a statistics server"), subtitle)
        verify(subtitle.indexOf("cleanupStats.serverBaseAddress") >= 0, subtitle)
        mouseClick(toggle)
        verify(!made.fixture.shareOptIn)
        verify(!toggle.checked)
    }

    function test_aConfirmedResetEmptiesTheScreen() {
        const made = makeView("community")
        const before = made.fixture.contributorId
        verify(findChild(made.view, "shareSwitch").checked)
        verify(findChild(made.view, "communityText").text.startsWith("Pelloquintar users"))

        mouseClick(reveal(made.view, "resetButton"))
        const confirmation = findChild(made.view, "resetConfirmation")
        tryVerify(() => confirmation.item && confirmation.item.opened)
        const dialog = confirmation.item
        compare(dialog.title, "Reset cleanup stats?")
        mouseClick(findChild(dialog, "confirmResetButton"))
        tryVerify(() => !confirmation.item)

        verify(shown(made.view, "emptyTitle"))
        verify(!shown(made.view, "bytesText"))
        for (const section of ["chartSection", "topCountries", "topCities", "topDays", "sources"])
            verify(!shown(made.view, section), section)
        verify(findChild(made.view, "communityText").text.startsWith("Coming soon — "))
        verify(!findChild(made.view, "shareSwitch").checked)
        verify(!findChild(made.view, "resetButton").enabled)
        compare(made.fixture.eventCount, 0)
        verify(made.fixture.contributorId !== before)
    }

    function test_cancelKeepsEverything() {
        const made = makeView("sample")
        mouseClick(reveal(made.view, "resetButton"))
        const confirmation = findChild(made.view, "resetConfirmation")
        tryVerify(() => confirmation.item && confirmation.item.opened)
        const dialog = confirmation.item
        mouseClick(findChild(dialog, "cancelResetButton"))
        tryVerify(() => !confirmation.item)
        verify(!made.fixture.model.confirmReset)
        compare(made.fixture.eventCount, 4)
        verify(shown(made.view, "chartSection"))

        // Escape closes it the same way.
        mouseClick(reveal(made.view, "resetButton"))
        tryVerify(() => confirmation.item && confirmation.item.opened)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !confirmation.item)
        verify(!made.fixture.model.confirmReset)
        compare(made.fixture.eventCount, 4)
    }

    function test_returnPressesCancelUnlessTheResetHasTheFocus() {
        const made = makeView("sample")
        mouseClick(reveal(made.view, "resetButton"))
        const confirmation = findChild(made.view, "resetConfirmation")
        tryVerify(() => confirmation.item && confirmation.item.opened)
        let dialog = confirmation.item
        const cancel = findChild(dialog, "cancelResetButton")
        const reset = findChild(dialog, "confirmResetButton")
        tryVerify(() => cancel.activeFocus && cancel.visualFocus)
        keyClick(Qt.Key_Tab)
        verify(reset.activeFocus && reset.visualFocus)
        keyClick(Qt.Key_Tab)
        verify(cancel.activeFocus && cancel.visualFocus)
        keyClick(Qt.Key_Return)
        tryVerify(() => !confirmation.item)
        compare(made.fixture.eventCount, 4)

        mouseClick(reveal(made.view, "resetButton"))
        tryVerify(() => confirmation.item && confirmation.item.opened)
        dialog = confirmation.item
        tryVerify(() => findChild(dialog, "cancelResetButton").activeFocus)
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        verify(findChild(dialog, "confirmResetButton").visualFocus)
        keyClick(Qt.Key_Return)
        tryVerify(() => !confirmation.item)
        compare(made.fixture.eventCount, 0)
    }

    function test_nothingRecordedDisablesTheReset() {
        const made = makeView("empty")
        verify(shown(made.view, "emptyTitle"))
        // Recently Deleted is named only while the photo library is a source.
        const empty = findChild(made.view, "emptyText")
        compare(empty.text, "When you commit rejected duplicates to Trash, the space you give back shows up here.")
        made.fixture.model.libraryInUse = true
        compare(empty.text, "When you commit rejected duplicates to Recently Deleted or Trash, the space you give back shows up here.")
        verify(!shown(made.view, "chartSection"))
        verify(!shown(made.view, "sources"))
        const reset = reveal(made.view, "resetButton")
        verify(!reset.enabled)
        mouseClick(reset)
        verify(!findChild(made.view, "resetConfirmation").item)
    }

    // The WCAG contrast of two opaque colours.
    function contrast(a, b) {
        const lum = c => {
            const f = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
            return 0.2126 * f(c.r) + 0.7152 * f(c.g) + 0.0722 * f(c.b)
        }
        const la = lum(a), lb = lum(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }

    // "Reset Stats…" reads in red against what is drawn behind it, in the
    // light and the dark, whatever the desktop's buttons look like.
    function test_theResetButtonsRedStandsOut_data() {
        return [{tag: "light", dark: false}, {tag: "dark", dark: true}]
    }

    function test_theResetButtonsRedStandsOut(data) {
        PqTest.setDark(data.dark)
        try {
            const made = createTemporaryObject(desktopHarness, testCase, {dark: data.dark})
            waitForRendering(made.view)
            const reset = reveal(made.view, "resetButton")
            verify(reset.enabled)
            // The window as drawn; inside the button's border, left of its
            // label.
            const image = grabImage(made.view)
            const at = reset.mapToItem(made.view, 4, reset.height / 2)
            const behind = image.pixel(Math.round(at.x), Math.round(at.y))
            const text = reset.palette.buttonText
            const ratio = contrast(text, behind)
            // At least what a control's text needs; the desktop's grey in the
            // dark gave 1.3.
            verify(ratio >= 3, "red " + text + " on " + behind + ": " + ratio.toFixed(2))
        } finally {
            PqTest.setDark(false)
        }
    }

    function test_albumsOnlyShowSourcesAndCanBeReset() {
        const made = makeView("albumsOnly")
        verify(shown(made.view, "emptyTitle"))
        verify(!shown(made.view, "chartSection"))
        verify(shown(made.view, "sources"))
        verify(findChild(made.view, "resetButton").enabled)
    }

    function test_theChartHasABarPerDay() {
        const made = makeView("sample")
        const chart = findChild(made.view, "chart")
        compare(chart.count, 1)
        const series = chart.series(0)
        compare(series.count, 1)
        compare(series.at(0).count, 7)
        compare(series.axisY.titleText, "MB")
        compare(series.axisX.count, 7)
    }

    function test_aPlaceholderDomainShowsNoLink() {
        const made = makeView("sample")
        verify(!shown(made.view, "webLink"))
        verify(findChild(made.view, "communityText").text.startsWith("Coming soon — "))
    }

    function test_theLinkOpensTheMakersSite() {
        const made = makeView("sampleWithSite")
        const link = reveal(made.view, "webLink")
        compare(link.text, made.fixture.model.webDomain)
        mouseClick(link)
        compare(made.fixture.openedUrls, ["https://" + made.fixture.model.webDomain])
    }

    function test_theSheetOpensAtItsIdealSizeAndDoneClosesIt() {
        const made = createTemporaryObject(sheetHarness, testCase)
        const sheet = made.sheet
        sheet.open()
        tryVerify(() => sheet.opened)
        // 20 pixels from the window's sides, at most the ideal height.
        compare(sheet.width, 520)
        compare(sheet.height, 640)
        mouseClick(findChild(sheet.contentItem, "doneButton"))
        tryVerify(() => !sheet.visible)

        // "Done" is its default button: ringed, and Return presses it.
        sheet.open()
        tryVerify(() => sheet.opened)
        const done = findChild(sheet.contentItem, "doneButton")
        tryVerify(() => done.activeFocus && done.visualFocus)
        keyClick(Qt.Key_Return)
        tryVerify(() => !sheet.visible)
    }
}
