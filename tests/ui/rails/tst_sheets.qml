import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import Pelloquintar.Common
import Pelloquintar.Rails
import Pelloquintar.Test

TestCase {
    id: testCase
    name: "DecisionPhotoSheets"
    width: 900
    height: 700
    visible: true
    when: windowShown

    Component {
        id: modelComponent
        DecisionAssetListModel {}
    }

    Component {
        id: textsComponent
        RejectDestinationTexts {}
    }

    Component {
        id: keptComponent
        KeptPhotosSheet {}
    }

    Component {
        id: rejectedComponent
        RejectedPhotosSheet {}
    }

    SignalSpy {
        id: undos
        signalName: "undo"
    }

    SignalSpy {
        id: commits
        signalName: "commit"
    }

    function init() {
        for (const field of ["configured", "kind", "targetTitle"])
            PqTest.setDefault("rejectDestination.apple.photos." + field, undefined)
        undos.clear()
        commits.clear()
    }

    function model(count, ratings) {
        const made = createTemporaryObject(modelComponent, testCase)
        const uris = []
        for (let i = 1; i <= count; ++i)
            uris.push(PqTest.photo(i))
        made.setUris(uris, ratings || {})
        return made
    }

    function openSheet(component, properties) {
        const sheet = createTemporaryObject(component, testCase, properties)
        undos.target = sheet
        commits.target = sheet
        sheet.open()
        tryVerify(() => sheet.opened)
        return sheet
    }

    function rejectedSheet(count) {
        const assets = model(count)
        const texts = createTemporaryObject(textsComponent, testCase, {assets: assets})
        return openSheet(rejectedComponent, {assets: assets, destinationTexts: texts})
    }

    function test_aDestinationWrittenElsewhereRedrawsTheRejectedSheet() {
        const sheet = rejectedSheet(5)
        const verb = findChild(sheet.header, "sheetCommitVerb")
        const symbol = findChild(sheet.header, "sheetCommitSymbol")
        const button = findChild(sheet.header, "sheetCommitButton")
        const footer = findChild(sheet.footer, "footerText")
        compare(verb.text, "Commit")
        compare(symbol.name, "tray.and.arrow.down.fill")
        compare(button.tint, Theme.red)
        compare(footer.text, "Choose where rejected photos go")
        compare(button.ToolTip.text, "Choose where rejected photos go")

        PqTest.setDefault("rejectDestination.apple.photos.configured", true)
        compare(verb.text, "Remove")
        compare(symbol.name, "trash.fill")
        compare(button.tint, Theme.red)
        compare(footer.text, "Recently Deleted — recoverable in the Photo Library")

        PqTest.setDefault("rejectDestination.apple.photos.kind", "relocate")
        PqTest.setDefault("rejectDestination.apple.photos.targetTitle", "Culled")
        compare(verb.text, "Move")
        compare(symbol.name, "rectangle.stack.badge.plus")
        compare(button.tint, Theme.accent)
        compare(footer.text, "New album “Culled”")
    }

    function test_theRejectedSheetCommitsAndSpinsWhileItRuns() {
        const sheet = rejectedSheet(3)
        const button = findChild(sheet.header, "sheetCommitButton")
        verify(button.enabled)
        mouseClick(button)
        compare(commits.count, 1)
        sheet.isCommitting = true
        verify(!button.enabled)
        verify(findChild(button, "sheetCommitSpinner").visible)
        verify(!findChild(button, "sheetCommitVerb").visible)
        mouseClick(button)
        compare(commits.count, 1)
    }

    function test_everyPhotoHasATileWithItsUndo() {
        const sheet = rejectedSheet(40)
        const grid = findChild(sheet.contentItem, "grid")
        compare(grid.count, 40)
        verify(grid.tile >= 100 && grid.tile <= 160)
        compare(grid.columns, Math.floor((sheet.contentItem.width - 32 + 8) / 108))
        const first = grid.itemAtIndex(0)
        const undo = findChild(first, "undo")
        compare(undo.accessibilityLabel, "Undo remove")
        compare(undo.help, "Undo Remove — restore to review")
        verify(undo.width >= 44 && undo.height >= 44)
        verify(!findChild(first, "badge").visible)
        mouseClick(undo)
        compare(undos.count, 1)
        compare(undos.signalArguments[0][0], PqTest.photo(1))
        compare(grid.count, 40, "the tile goes only when the host passes the list without it")
    }

    function test_theRejectedSheetEmpty() {
        const sheet = rejectedSheet(0)
        const empty = findChild(sheet.contentItem, "emptyState")
        verify(empty.visible)
        compare(empty.title, "No rejected photos")
        compare(empty.systemImage, "trash")
        compare(empty.description, "Photos you mark Remove in a stack show up here.")
        compare(empty.y, 40)
        verify(!findChild(sheet.contentItem, "grid").visible)
        verify(!sheet.footer.visible)
        const button = findChild(sheet.header, "sheetCommitButton")
        verify(button.visible)
        verify(!button.enabled)
        compare(findChild(button, "sheetCommitVerb").text, "Commit")
    }

    function test_theKeptSheetMarksFavouritesAndCounts() {
        const assets = model(12, {[PqTest.photo(2)]: 1})
        const sheet = openSheet(keptComponent, {assets: assets})
        compare(findChild(sheet.header, "sheetTitle").text, "Kept")
        verify(!findChild(sheet.header, "sheetCommitButton").visible)
        compare(findChild(sheet.footer, "footerText").text, "12 kept photos in this group")
        const grid = findChild(sheet.contentItem, "grid")
        compare(grid.count, 12)
        compare(findChild(grid.itemAtIndex(1), "badgeSymbol").name, "heart.circle.fill")
        compare(findChild(grid.itemAtIndex(0), "badgeSymbol").name, "checkmark.circle.fill")
        compare(findChild(grid.itemAtIndex(1), "undo").accessibilityLabel, "Undo favorite")
        compare(findChild(grid.itemAtIndex(0), "undo").accessibilityLabel, "Undo keep")
        assets.setUris([PqTest.photo(5)])
        compare(findChild(sheet.footer, "footerText").text, "1 kept photo in this group")
    }

    function test_theKeptSheetEmpty() {
        const sheet = openSheet(keptComponent, {assets: model(0)})
        const empty = findChild(sheet.contentItem, "emptyState")
        verify(empty.visible)
        compare(empty.title, "No kept photos")
        compare(empty.systemImage, "checkmark.circle")
        compare(empty.description, "Photos you Keep or Favorite show up here.")
        verify(!findChild(sheet.contentItem, "grid").visible)
        verify(!sheet.footer.visible)
    }

    function test_doneCloses() {
        const sheet = openSheet(keptComponent, {assets: model(2)})
        mouseClick(findChild(sheet.header, "done"))
        tryVerify(() => !sheet.visible)
    }

    function test_theSheetFollowsTheWindowsColours() {
        const sheet = openSheet(keptComponent, {assets: model(1)})
        const windowPalette = testCase.Window.window.palette
        const before = windowPalette.button
        windowPalette.button = "#123456"
        compare(sheet.palette.button, Qt.color("#123456"))
        windowPalette.button = before
    }
}
