import QtQuick
import QtQuick.Controls
import QtTest
import Pelloquintar.Settings
import Pelloquintar.SettingsFixtures
import Pelloquintar.Test

// The settings screen over real parts in a temporary folder: what each
// control shows and writes, the library's access row, the destination rows
// and their setup sheet,
// the people section, and the sheet around the screen.
TestCase {
    id: testCase
    name: "AppSettingsView"
    width: 480
    height: 1400
    visible: true
    when: windowShown

    // The view before the fixture: it goes first, while its controller lives.
    Component {
        id: harness
        Item {
            id: made

            property alias view: settingsView
            property alias fixture: settingsFixture
            property string scenario: "sample"

            width: testCase.width
            height: testCase.height

            AppSettingsView {
                id: settingsView
                anchors.fill: parent
                controller: settingsFixture.controller
            }
            SettingsFixture {
                id: settingsFixture
                scenario: made.scenario
            }
        }
    }

    Component {
        id: sheetHarness
        Item {
            property alias sheet: settingsSheet
            property alias fixture: sheetFixture

            width: testCase.width
            height: 700

            AppSettingsSheet {
                id: settingsSheet
                controller: sheetFixture.controller
            }
            SettingsFixture {
                id: sheetFixture
            }
        }
    }

    function init() {
        PqTest.setReduceMotion(true)
    }

    function makeView(scenario) {
        const made = createTemporaryObject(harness, testCase, {scenario: scenario})
        verify(made.fixture.controller)
        waitForRendering(made.view)
        return made
    }

    function part(view, objectName) {
        const item = findChild(view, objectName)
        verify(item, objectName)
        return item
    }

    function text(row, objectName) {
        return part(row, objectName).text
    }

    function test_theFavoriteSwitchWritesFalseAndSaysSo() {
        const made = makeView("sample")
        const row = part(made.view, "favoriteRow")
        const toggle = row.control
        verify(toggle.checked)
        compare(text(row, "rowSubtitle"), "Favorite also sets the Photo Library heart")

        mouseClick(toggle)

        compare(made.fixture.storedValue("libraryFavoriteWriteToLibrary"), false)
        verify(!toggle.checked)
        compare(text(row, "rowSubtitle"), "Favorite stays in Pelloquintar only")
    }

    function test_theFavoriteSwitchShowsOnlyWhileTheLibraryIsRead() {
        const made = makeView("sample")
        const row = part(made.view, "favoriteRow")
        verify(row.visible)
        // Refused: the user browses folders only.
        made.fixture.setLibraryAccess(2)
        verify(!row.visible)
        verify(part(made.view, "photoAccessRow").visible)
        made.fixture.setLibraryAccess(3)
        verify(row.visible)
    }

    function test_aDestinationRowShowsTheNewStatusOnceTheSheetSaves() {
        const made = makeView("sample")
        const row = part(made.view, "destinationRow_local.folders")
        compare(text(row, "rowSubtitle"), "Not set yet")
        compare(row.Accessible.name, "Local Folders, Not set yet")
        compare(text(part(made.view, "destinationRow_apple.photos"), "rowSubtitle"),
                "Recently Deleted — recoverable in the Photo Library")

        mouseClick(row)
        const presenter = part(made.view, "destinationSheet")
        tryVerify(() => presenter.setupView !== null && presenter.setupView.opened)
        const card = findChild(presenter.setupView, "recoverableDeleteCard")
        verify(card)
        mouseClick(card)

        tryVerify(() => presenter.setupView === null)
        verify(made.fixture.isConfigured("local.folders"))
        compare(text(part(made.view, "destinationRow_local.folders"), "rowSubtitle"),
                "Trash — recoverable in the file manager")
    }

    // The way to the library while it cannot be read, above its
    // destination row, which stays.
    function test_theLibrarysAccessRowShowsOnlyWhileItCannotBeRead() {
        const made = makeView("sample")
        const row = part(made.view, "photoAccessRow")
        verify(!row.visible, "a readable library needs no access step")

        made.fixture.setLibraryAccess(2)
        tryVerify(() => row.visible)
        compare(text(row, "rowSubtitle"), "Its folder cannot be read — see how to allow access")
        verify(part(made.view, "destinationRow_apple.photos").visible)
        const destination = part(made.view, "destinationRow_apple.photos")
        tryVerify(() => row.mapToItem(made.view, 0, 0).y + row.height <= destination.mapToItem(made.view, 0, 0).y, 5000,
                  "the access row is above the library's destination")
        mouseClick(row)
        compare(made.fixture.photoAccessOpenings(), 1)

        made.fixture.setLibraryAccess(3)
        tryVerify(() => !row.visible)
    }

    function test_aRowForNoSourceOpensAnEmptySheetThatCloses() {
        const made = makeView("sample")
        made.fixture.controller.openDestinationSetup("no.such.source")
        const empty = part(made.view, "emptyDestinationSheet")
        tryVerify(() => empty.opened)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !empty.visible)
        verify(!made.fixture.controller.destinationSetupShown)
    }

    function test_clearingTheChoicesSaysNoneAreLeft() {
        const made = makeView("sample")
        const row = part(made.view, "clearChoicesRow")
        compare(text(row, "rowSubtitle"), "Forget 2 saved choices")
        mouseClick(row)
        compare(text(row, "rowSubtitle"), "No saved choices")
        compare(made.fixture.controller.browsing.savedChoiceCount, 0)
    }

    function test_choosingFullAnalysisChangesTheSymbolAndTheFooter() {
        const made = makeView("sample")
        const row = part(made.view, "powerRow")
        const section = part(made.view, "scanningSection")
        const before = text(section, "sectionFooter")
        compare(row.control.displayText, "Battery conservation")
        compare(row.symbol, "bolt.slash")

        row.control.popup.open()
        tryVerify(() => row.control.popup.opened)
        row.control.activated(1)

        compare(row.control.displayText, "Full analysis")
        compare(row.symbol, "bolt.fill")
        verify(text(section, "sectionFooter") !== before)
        compare(made.fixture.controller.scanning.powerMode, "fullAnalysis")
        compare(row.control.Accessible.description, "Full analysis")
        row.control.popup.close()
    }

    function test_thePeopleSectionListsEightOrNone() {
        const sample = makeView("sample")
        verify(sample.fixture.waitForPeople())
        verify(part(sample.view, "peopleSection").visible)
        let rows = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                if (item.children[i].objectName === "personRow")
                    rows.push(item.children[i])
                walk(item.children[i])
            }
        }
        walk(part(sample.view, "peopleSection"))
        compare(rows.length, 8)
        compare(rows[3].Accessible.name, "Unnamed person, 7 deleted")
        compare(text(rows[3], "personName"), "Unnamed person")

        const empty = makeView("empty")
        verify(!part(empty.view, "peopleSection").visible)
    }

    function test_theSheetOpensFreshAndClosesWithDone() {
        const made = createTemporaryObject(sheetHarness, testCase)
        const sheet = made.sheet
        const controller = made.fixture.controller
        sheet.open()
        tryVerify(() => sheet.opened)
        verify(sheet.width >= 440 && sheet.width <= 560)
        verify(sheet.height >= 360 && sheet.height <= 640)
        controller.openDestinationSetup("no.such.source")
        verify(controller.destinationSetupShown)

        // Closing the sheet closes what it opened.
        sheet.close()
        tryVerify(() => !sheet.visible)
        verify(!controller.destinationSetupShown)

        sheet.open()
        tryVerify(() => sheet.opened)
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
