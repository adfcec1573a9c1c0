import QtQuick
import QtQuick.Controls
import QtTest
import Pelloquintar.Common
import Pelloquintar.Destinations
import Pelloquintar.Destinations.Fixtures
import Pelloquintar.Test

// The setup sheet's views over a controller of real destinations in a
// temporary folder: their texts, what is enabled and dimmed, the album
// marks, the location button, keys and step changes.
TestCase {
    id: testCase
    name: "RejectDestinationSetupView"
    width: 800
    height: 700
    visible: true
    when: windowShown

    Component {
        id: fixtureComponent
        RejectDestinationSetupFixture {}
    }

    Component {
        id: viewComponent
        RejectDestinationSetupView {}
    }

    SignalSpy {
        id: savedSpy
        signalName: "saved"
    }

    SignalSpy {
        id: cancelledSpy
        signalName: "cancelled"
    }

    property RejectDestinationSetupFixture fixture
    property RejectDestinationSetupView view

    function init() {
        PqTest.setReduceMotion(true)
        savedSpy.clear()
        cancelledSpy.clear()
    }

    // The view goes before the fixture that owns its controller.
    function cleanup() {
        if (view)
            view.destroy()
    }

    function openSheet(source, albums) {
        fixture = createTemporaryObject(fixtureComponent, testCase, {source: source, albums: albums || []})
        verify(fixture.controller)
        view = createTemporaryObject(viewComponent, testCase, {controller: fixture.controller})
        savedSpy.target = view
        cancelledSpy.target = view
        view.open()
        tryCompare(view, "opened", true)
        return view
    }

    function stack() {
        return findChild(view.contentItem, "stack")
    }

    // A control of the step on screen.
    function part(objectName) {
        const found = findChild(stack().currentItem, objectName)
        verify(found, "no " + objectName + " on this step")
        return found
    }

    function toolbarButton() {
        return findChild(view.header, "toolbarButton")
    }

    function toRelocateStep() {
        mouseClick(part("relocateCard"))
        compare(view.controller.step, RejectDestinationSetupController.ConfigureRelocate)
    }

    function typeName(text) {
        const field = part("nameField")
        field.forceActiveFocus()
        field.selectAll()
        keyClick(Qt.Key_Delete)
        for (const c of text)
            keyClick(c)
        return field
    }

    function test_theSheetHasItsSize() {
        openSheet(RejectDestinationSetupFixture.Folders)
        compare(view.width, 480)
        compare(view.height, 520)
        verify(view.modal)
    }

    function test_firstStepCardsFollowTheSource_data() {
        return [
            {tag: "folders", source: RejectDestinationSetupFixture.Folders, symbol: "folder.badge.plus",
             deleteTitle: "Move to Trash", relocateTitle: "Move to Folder"},
            {tag: "library", source: RejectDestinationSetupFixture.PhotoLibrary, symbol: "rectangle.stack.badge.plus",
             deleteTitle: "Delete", relocateTitle: "Place in Album"},
        ]
    }

    function test_firstStepCardsFollowTheSource(data) {
        openSheet(data.source)
        compare(findChild(view.header, "navigationTitle").text, "Rejected Photos")
        compare(toolbarButton().text, "Not Now")
        compare(findChild(part("stepTitle").parent, "stepTitle").text, "Where should rejects go?")
        compare(part("stepSubtitle").text, "Pick once. Change anytime in Settings.")
        compare(part("footer").text, "Nothing is moved until you commit from Rejected.")

        const deleteCard = part("recoverableDeleteCard")
        compare(deleteCard.symbol, "trash.fill")
        compare(findChild(deleteCard, "cardTitle").text, data.deleteTitle)
        const relocate = part("relocateCard")
        compare(relocate.symbol, data.symbol)
        compare(findChild(relocate, "tileSymbol").name, data.symbol)
        compare(findChild(relocate, "cardTitle").text, data.relocateTitle)
    }

    function test_oneAlbumIsCountedWithoutASingular() {
        openSheet(RejectDestinationSetupFixture.PhotoLibrary, ["Trips / Birds"])
        toRelocateStep()
        compare(findChild(view.header, "navigationTitle").text, "Album")
        compare(toolbarButton().text, "Back")
        const card = part("existingAlbumsCard")
        compare(findChild(card, "cardDetail").text, "1 albums available")
        verify(card.enabled)
        compare(card.opacity, 1)
        compare(part("footer").text, "Default name: Pelloquint-Duplicates")
        compare(part("nameField").text, "Pelloquint-Duplicates")
    }

    function test_withoutAlbumsTheExistingAlbumCardIsDimmedAndInert() {
        openSheet(RejectDestinationSetupFixture.PhotoLibrary)
        toRelocateStep()
        const card = part("existingAlbumsCard")
        compare(findChild(card, "cardDetail").text, "No user albums yet — create one above.")
        verify(!card.enabled)
        compare(card.opacity, 0.45)
        mouseClick(card)
        compare(view.controller.step, RejectDestinationSetupController.ConfigureRelocate)
    }

    function test_useThisAlbumNeedsAName() {
        openSheet(RejectDestinationSetupFixture.PhotoLibrary)
        toRelocateStep()
        const use = part("useThisAlbum")
        verify(use.enabled)
        typeName("   ")
        compare(view.controller.newRelocateTitle, "   ")
        verify(!use.enabled)
        typeName("Culled")
        verify(use.enabled)
        mouseClick(use)
        compare(savedSpy.count, 1)
        compare(fixture.savedTargetTitle(), "Culled")
        verify(view.opened, "the sheet never closes itself")
    }

    function test_useThisFolderNeedsANameAndALocation() {
        openSheet(RejectDestinationSetupFixture.Folders)
        toRelocateStep()
        compare(findChild(view.header, "navigationTitle").text, "Folder")
        const use = part("useThisFolder")
        const location = part("locationButton")
        compare(location.text, "Choose Location…")
        verify(!use.enabled, "no location yet")

        const pictures = fixture.makeFolder("Pictures")
        fixture.answerChooser(pictures)
        mouseClick(location)
        tryCompare(location, "text", pictures)
        compare(findChild(location, "locationText").text, pictures)
        verify(use.enabled)
        typeName(" ")
        verify(!use.enabled, "no name")
        typeName("Culled")
        mouseClick(use)
        compare(savedSpy.count, 1)
        compare(fixture.savedTargetTitle(), "Culled")
    }

    function test_aCancelledChooserLeavesTheLocation() {
        openSheet(RejectDestinationSetupFixture.Folders)
        toRelocateStep()
        fixture.cancelChooser()
        mouseClick(part("locationButton"))
        compare(part("locationButton").text, "Choose Location…")
        verify(!part("validationMessage").visible)
    }

    function test_aRefusedNameIsShownInRed() {
        openSheet(RejectDestinationSetupFixture.Folders)
        toRelocateStep()
        fixture.answerChooser(fixture.makeFolder("Pictures"))
        mouseClick(part("locationButton"))
        typeName("a/b")
        const message = part("validationMessage")
        verify(!message.visible)
        mouseClick(part("useThisFolder"))
        compare(message.text, "Enter a folder name, not a path.")
        verify(message.visible)
        compare(message.color, Theme.red)
        compare(savedSpy.count, 0)
    }

    function test_returnInANameFieldDoesNothing_data() {
        return [
            {tag: "album", source: RejectDestinationSetupFixture.PhotoLibrary},
            {tag: "folder", source: RejectDestinationSetupFixture.Folders},
        ]
    }

    function test_returnInANameFieldDoesNothing(data) {
        openSheet(data.source)
        toRelocateStep()
        if (data.source === RejectDestinationSetupFixture.Folders) {
            fixture.answerChooser(fixture.makeFolder("Pictures"))
            mouseClick(part("locationButton"))
        }
        const field = typeName("Culled")
        verify(field.activeFocus)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Enter)
        compare(savedSpy.count, 0)
        compare(view.controller.step, RejectDestinationSetupController.ConfigureRelocate)
        compare(view.controller.validationMessage, "")
        verify(!fixture.isConfigured())
        compare(field.text, "Culled")
    }

    // The album list once it shows a row for each album.
    function albumList(count) {
        const list = part("albumList")
        tryVerify(() => {
            let rows = 0
            for (let i = 0; i < list.contentItem.children.length; ++i)
                rows += list.contentItem.children[i].objectName === "albumRow" ? 1 : 0
            return list.count === count && rows === count
        })
        return list
    }

    function markedRows(list) {
        const marked = []
        const rows = list.contentItem.children
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i]
            if (row.objectName === "albumRow" && findChild(row, "albumCheckmark").visible)
                marked.push(row.label)
        }
        return marked
    }

    function rowLabelled(list, label) {
        const rows = list.contentItem.children
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].objectName === "albumRow" && rows[i].label === label)
                return rows[i]
        }
        return null
    }

    function test_theAlbumListMarksAtMostOneRow() {
        openSheet(RejectDestinationSetupFixture.PhotoLibrary, ["Birds", "Trips / Italy / Rome", "Zoo"])
        fixture.storeTarget(fixture.albumId("Zoo"), "Zoo")
        view.close()
        view.open()
        tryCompare(view, "opened", true)
        toRelocateStep()
        mouseClick(part("existingAlbumsCard"))
        compare(findChild(view.header, "navigationTitle").text, "Choose Album")
        const list = albumList(3)
        compare(markedRows(list), ["Zoo"])
        verify(part("useSelectedAlbum").enabled)

        mouseClick(rowLabelled(list, "Trips / Italy / Rome"))
        compare(markedRows(list), ["Trips / Italy / Rome"])
        mouseClick(part("useSelectedAlbum"))
        compare(savedSpy.count, 1)
        compare(fixture.savedTargetID(), fixture.albumId("Trips / Italy / Rome"))
        compare(fixture.savedTargetTitle(), "Rome")
    }

    function test_useSelectedAlbumWaitsForASelection() {
        openSheet(RejectDestinationSetupFixture.PhotoLibrary, ["Birds", "Zoo"])
        toRelocateStep()
        mouseClick(part("existingAlbumsCard"))
        const list = albumList(2)
        compare(markedRows(list), [])
        verify(!part("useSelectedAlbum").enabled)
        mouseClick(rowLabelled(list, "Birds"))
        verify(part("useSelectedAlbum").enabled)
    }

    function test_aLongAlbumPathWrapsToTwoLinesAndIsCut() {
        const longPath = "Work / Clients / Harbour Renovation 2024 / Site Visits / Second Floor / Before and After / "
                   + "Kitchen / Details / Tiles and Grout / Close-ups"
        openSheet(RejectDestinationSetupFixture.PhotoLibrary, [longPath])
        toRelocateStep()
        mouseClick(part("existingAlbumsCard"))
        const list = albumList(1)
        const label = findChild(rowLabelled(list, longPath), "albumLabel")
        tryCompare(label, "lineCount", 2)
        verify(label.truncated)
    }

    function test_theToolbarButtonAndEscapeGoBack() {
        openSheet(RejectDestinationSetupFixture.PhotoLibrary, ["Birds"])
        toRelocateStep()
        mouseClick(part("existingAlbumsCard"))
        compare(view.controller.step, RejectDestinationSetupController.PickExistingAlbum)
        mouseClick(toolbarButton())
        compare(view.controller.step, RejectDestinationSetupController.ConfigureRelocate)
        // Escape while typing a name goes back too.
        part("nameField").forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare(view.controller.step, RejectDestinationSetupController.ChooseDestination)
        verify(part("relocateCard"))
        compare(cancelledSpy.count, 0)
        mouseClick(toolbarButton())
        compare(cancelledSpy.count, 1)
        verify(view.opened, "the presenter closes the sheet")
    }

    function test_theDeleteCardSavesAtOnce() {
        openSheet(RejectDestinationSetupFixture.Folders)
        mouseClick(part("recoverableDeleteCard"))
        compare(savedSpy.count, 1)
        compare(fixture.savedKind(), "recoverableDelete")
        compare(view.controller.step, RejectDestinationSetupController.ChooseDestination)
    }

    function test_stepsCrossFadeUnlessMotionIsReduced() {
        PqTest.setReduceMotion(false)
        openSheet(RejectDestinationSetupFixture.Folders)
        mouseClick(part("relocateCard"))
        verify(stack().busy, "a step change animates")
        tryCompare(stack(), "busy", false, 1000)
        verify(part("nameField"))

        PqTest.setReduceMotion(true)
        mouseClick(toolbarButton())
        verify(!stack().busy)
        verify(part("relocateCard"))
    }

    function test_closingStartsTheNextShowingAfresh() {
        openSheet(RejectDestinationSetupFixture.Folders)
        toRelocateStep()
        typeName("Typed")
        view.close()
        tryCompare(view, "visible", false)
        compare(view.controller.step, RejectDestinationSetupController.ChooseDestination)
        view.open()
        tryCompare(view, "opened", true)
        verify(part("relocateCard"))
        compare(view.controller.newRelocateTitle, "Pelloquint-Duplicates")
    }
}
