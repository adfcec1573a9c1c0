import QtQuick
import QtQuick.Controls
import QtTest
import Pelloquintar.Common
import Pelloquintar.Browser
import Pelloquintar.Browser.Fixtures
import Pelloquintar.Test

// The browser window's views over a controller of a real model whose
// operations are recorded: the access prompt per state, the detail column's
// states, the sidebar's rows, counts, context menu and loading overlay, the
// removal confirmation, the chooser, and the explainer sheet.
TestCase {
    id: testCase
    name: "LibraryBrowserView"
    width: 1000
    height: 700
    visible: true
    when: windowShown

    Component {
        id: fixtureComponent
        BrowserWindowFixture {}
    }

    Component {
        id: viewComponent
        LibraryBrowserView {
            anchors.fill: parent
            rootList: rootLevel
        }
    }

    // What the application puts in the detail column: here an item that
    // shows what the column hands it.
    Component {
        id: rootLevel
        Item {
            objectName: "rootLevel"
            property QtObject model: null
            property string title
        }
    }

    Component {
        id: explainerComponent
        Dialog {
            objectName: "testExplainer"
            signal finished
            modal: true
            width: 300
            height: 200
        }
    }

    property BrowserWindowFixture fixture
    property LibraryBrowserView view

    function init() {
        PqTest.setReduceMotion(true)
        PqTest.setDefault("dedupHelpExplainerCompleted", true)
        PqTest.setDefault("dedupHelpDestPromptCompleted", true)
    }

    // The view goes before the fixture that owns its controller.
    function cleanup() {
        if (view) {
            view.explainerSheet.destroy()
            view.destroy()
        }
        view = null
        wait(0)
        if (fixture)
            fixture.destroy()
        fixture = null
    }

    function show(access) {
        fixture = fixtureComponent.createObject(testCase, {access: access})
        verify(fixture.controller)
        const explainer = explainerComponent.createObject(testCase)
        view = viewComponent.createObject(testCase, {controller: fixture.controller, explainerSheet: explainer})
        verify(view)
        return view
    }

    function part(name) {
        const found = findChild(view, name)
        verify(found, "no " + name)
        return found
    }

    function row(nodeId) {
        let found = null
        tryVerify(() => {
            found = findChild(part("sidebarTree"), "sidebarRow:" + nodeId)
            return found !== null
        }, 2000, "no row " + nodeId)
        return found
    }

    // ---- The access prompt.

    function test_promptPerState_data() {
        return [
            {tag: "notDetermined", access: BrowserWindowFixture.NotDetermined, asks: true},
            {tag: "denied", access: BrowserWindowFixture.Denied, asks: false},
            {tag: "restricted", access: BrowserWindowFixture.Restricted, asks: false},
        ]
    }

    function test_promptPerState(data) {
        show(data.access)
        verify(part("photoAccessView").visible)
        verify(!part("browserSplitView").visible)
        compare(part("accessTitle").text, "Access Your Photos")
        compare(part("continueButton").visible, data.asks)
        compare(part("openSettingsButton").visible, !data.asks)
        compare(part("checkAgainButton").visible, !data.asks)
        verify(part("addFolderButton").visible)
        compare(part("accessMessage").text, fixture.controller.accessMessage)
        // No error line and no room kept for one.
        verify(!part("accessError").visible)
        fixture.setErrorMessage("Photo library access was not granted.")
        verify(part("accessError").visible)
        compare(part("accessError").text, "Photo library access was not granted.")
    }

    function test_deniedAndRestrictedShareTheirMessage() {
        show(BrowserWindowFixture.Denied)
        const denied = part("accessMessage").text
        fixture.access = BrowserWindowFixture.Restricted
        compare(part("accessMessage").text, denied)
        verify(denied.indexOf("Photo library access is turned off.") === 0)
    }

    function test_openSettingsShowsTheLibrarysFolder() {
        show(BrowserWindowFixture.Denied)
        mouseClick(part("openSettingsButton"))
        compare(fixture.openedUrls.length, 1)
        verify(fixture.openedUrls[0].indexOf("file://") === 0)
        verify(decodeURIComponent(fixture.openedUrls[0]).endsWith("/Pelloquintar Library"), fixture.openedUrls[0])
    }

    function test_aCancelledChooserFromThePromptStartsNothing() {
        show(BrowserWindowFixture.Denied)
        mouseClick(part("addFolderButton"))
        wait(50)
        compare(fixture.addedFolders, [])
    }

    function test_aSourceSwapsThePromptForTheSplitView() {
        show(BrowserWindowFixture.Denied)
        fixture.showFolderRoots(["Trip"])
        tryCompare(part("browserSplitView"), "visible", true)
        verify(!part("photoAccessView").visible)
    }

    // ---- The detail column.

    function test_detailStates_data() {
        return [
            {tag: "first load", args: [true, false, 0, false, false], label: "Scanning Library…"},
            {tag: "never loaded", args: [false, false, 0, false, false], label: "Scanning Library…"},
            {tag: "first tree", args: [false, true, 3, true, false], label: "Grouping recent photos…"},
        ]
    }

    function test_detailStates(data) {
        show(BrowserWindowFixture.Authorized)
        fixture.showLoad(...data.args)
        verify(part("progressState").visible)
        compare(part("progressLabel").text, data.label)
        verify(!part("noPhotos").visible)
        verify(!part("rootListSlot").active)
    }

    function test_noPhotosTexts_data() {
        return [
            {tag: "full access", access: BrowserWindowFixture.Authorized,
             text: "This album or folder doesn’t contain any photos."},
            {tag: "limited", access: BrowserWindowFixture.Limited,
             text: "No photos in this selection. Add more photos in Settings, or pick another album."},
        ]
    }

    function test_noPhotosTexts(data) {
        show(data.access)
        fixture.showLoad(false, true, 0, false, false)
        const empty = part("noPhotos")
        verify(empty.visible)
        compare(empty.title, "No Photos")
        compare(empty.systemImage, "photo")
        compare(empty.description, data.text)
    }

    function test_listAndErrorBanner() {
        show(BrowserWindowFixture.Authorized)
        fixture.showLibraryOutline()
        fixture.selectNode("lisbon")
        fixture.showGroups(["Lisbon", "Sintra"], [5, 2])
        verify(part("rootListSlot").active)
        compare(part("scopeTitle").text, "Lisbon 2024")
        compare(part("rootLevel").model, fixture.controller.model)
        compare(part("rootLevel").title, "Lisbon 2024")
        verify(!part("errorBanner").visible)
        fixture.setErrorMessage("The albums could not be read.")
        verify(part("errorBanner").visible)
    }

    // ---- The sidebar.

    function test_photoLibraryGroupOnlyWithAccess() {
        show(BrowserWindowFixture.Denied)
        fixture.showLibraryOutline()
        fixture.showFolderRoots(["Trip"])
        tryCompare(part("browserSplitView"), "visible", true)
        // The way to the library in its place.
        compare(fixture.controller.sidebar.rowCount(), 3)
        verify(row("sidebar.photoLibraryAccess"))
        verify(row("root-1"))
        verify(row("sidebar.addFolder"))
        fixture.access = BrowserWindowFixture.Authorized
        compare(fixture.controller.sidebar.rowCount(), 3)
        verify(row("sidebar.photoLibrary"))
        // The group starts open.
        verify(row("recents"))
    }

    function test_theWayToTheLibraryOpensTheAccessPromptOverTheFolders() {
        show(BrowserWindowFixture.NotDetermined)
        fixture.showFolderRoots(["Trip"])
        tryCompare(part("browserSplitView"), "visible", true)
        waitForRendering(view)
        const access = row("sidebar.photoLibraryAccess")
        compare(access.title, "Photo Library…")
        mouseClick(access)
        const sheet = view.photoAccessSheet
        tryVerify(() => sheet.opened)
        verify(fixture.controller.showsPhotoAccess)
        const prompt = findChild(sheet.contentItem, "continueButton")
        verify(prompt && prompt.visible, "the sheet asks for access")
        verify(findChild(sheet.contentItem, "notNowButton").visible)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !sheet.visible)
        verify(!fixture.controller.showsPhotoAccess)
        verify(row("root-1"), "nothing removed")

        mouseClick(row("sidebar.photoLibraryAccess"))
        tryVerify(() => sheet.opened)
        mouseClick(findChild(sheet.contentItem, "notNowButton"))
        tryVerify(() => !sheet.visible)
        verify(!fixture.controller.showsPhotoAccess)
    }

    function test_aFolderRowSaysHowManyFilesCouldNotBeRead() {
        show(BrowserWindowFixture.Authorized)
        fixture.showFolderRoots(["Trip", "Garden"])
        fixture.setLeftOut("root-1", 3)
        const unreadable = findChild(row("root-1"), "unreadable")
        tryVerify(() => unreadable.visible)
        compare(unreadable.text, "3 unreadable")
        compare(row("root-1").unreadableText, "3 files couldn’t be read")
        verify(!findChild(row("root-2"), "unreadable").visible)
    }

    function test_countZeroIsHiddenAndOneIsShown() {
        show(BrowserWindowFixture.Authorized)
        fixture.showLibraryOutline()
        const one = findChild(row("cover"), "count")
        verify(one.visible)
        compare(one.text, "1")
        verify(!findChild(row("empty"), "count").visible)
        compare(findChild(row("all"), "count").text, "23817")
    }

    function test_clickingARowSelectsItsNode() {
        show(BrowserWindowFixture.Authorized)
        fixture.showLibraryOutline()
        mouseClick(row("all"))
        compare(fixture.controller.model.selectedNodeID, "all")
        tryCompare(fixture, "selectedNodes", ["all"])
        // The same row again selects nothing new.
        mouseClick(row("all"))
        wait(20)
        compare(fixture.selectedNodes, ["all"])
    }

    // A click on the selected row keeps the keys in the sidebar, and its
    // focus ring says so; choosing another row hands them to the list and
    // the ring goes.
    function test_theSidebarRingsItsSelectedRowWhileItHasTheKeys() {
        show(BrowserWindowFixture.Authorized)
        fixture.showLibraryOutline()
        const sidebar = part("librarySidebar")
        mouseClick(row("all"))
        tryCompare(fixture, "selectedNodes", ["all"])
        verify(!sidebar.hasKeys, "choosing a row hands the keys back")
        verify(!row("all").focusRingShown)
        mouseClick(row("all"))
        tryCompare(sidebar, "hasKeys", true)
        verify(row("all").focusRingShown)
        verify(!row("cover").focusRingShown)
        keyClick(Qt.Key_Tab)
        tryCompare(sidebar, "hasKeys", false)
        verify(!row("all").focusRingShown)
    }

    function test_contextMenuOnlyOnFolderRoots() {
        show(BrowserWindowFixture.Authorized)
        fixture.showLibraryOutline()
        fixture.showFolderRoots(["Trip", "Garden"])
        const sidebar = part("librarySidebar")
        // A subfolder, a library row: no menu.
        sidebar.tree.expandToIndex(fixture.controller.sidebar.indexOf("root-1/Day 1"))
        for (const id of ["root-1/Day 1", "all"]) {
            mouseClick(row(id), 20, 10, Qt.RightButton)
            wait(20)
            verify(!sidebar.folderMenu.opened, id)
        }
        mouseClick(row("root-2"), 20, 10, Qt.RightButton)
        tryCompare(sidebar.folderMenu, "opened", true)
        const remove = findChild(sidebar.folderMenu.contentItem, "removeFolderItem") || sidebar.folderMenu.itemAt(0)
        compare(remove.text, "Remove Folder")
    }

    function test_removalIsConfirmedWithTheFoldersTitle() {
        show(BrowserWindowFixture.Authorized)
        fixture.showFolderRoots(["Trip", "Garden"])
        const sidebar = part("librarySidebar")
        mouseClick(row("root-1"), 20, 10, Qt.RightButton)
        tryCompare(sidebar.folderMenu, "opened", true)
        sidebar.folderMenu.itemAt(0).triggered()
        const dialog = view.removalDialog
        tryCompare(dialog, "opened", true)
        compare(dialog.title, "Remove “Trip”?")
        compare(findChild(dialog.contentItem, "removalMessage").text,
                "Removes the folder from Pelloquintar. Your photos stay on disk.")

        // Cancel removes nothing.
        mouseClick(findChild(dialog.footer, "cancelRemovalButton"))
        tryCompare(dialog, "opened", false)
        compare(fixture.controller.folderRoots.isConfirmingRemoval, false)
        compare(fixture.removedFolders, [])

        fixture.controller.folderRoots.requestFolderRemoval("root-1")
        tryCompare(dialog, "opened", true)
        mouseClick(findChild(dialog.footer, "confirmRemovalButton"))
        tryCompare(dialog, "opened", false)
        tryCompare(fixture, "removedFolders", ["root-1"])
    }

    function test_loadingAlbumsOnlyWhileBothOutlinesAreEmpty() {
        show(BrowserWindowFixture.Authorized)
        fixture.setLoadingAlbums(true)
        verify(part("albumsLoading").visible)
        fixture.showFolderRoots(["Trip"])
        verify(!part("albumsLoading").visible)
        fixture.showEmptyOutlines()
        verify(part("albumsLoading").visible)
        fixture.setLoadingAlbums(false)
        verify(!part("albumsLoading").visible)
    }

    function test_aCancelledChooserFromTheSidebarStartsNothing() {
        show(BrowserWindowFixture.Authorized)
        mouseClick(row("sidebar.addFolder"))
        wait(50)
        compare(fixture.addedFolders, [])
    }

    // ---- The explainer and the start-up refresh.

    function test_startUpRefreshRunsOnShow() {
        show(BrowserWindowFixture.Denied)
        tryCompare(fixture, "refreshes", 1)
    }

    function test_explainerSheetFollowsTheController() {
        PqTest.setDefault("dedupHelpExplainerCompleted", false)
        show(BrowserWindowFixture.Authorized)
        const sheet = view.explainerSheet
        verify(sheet)
        tryCompare(sheet, "opened", true)
        sheet.finished()
        tryCompare(sheet, "opened", false)
        compare(fixture.controller.firstRunHelp.showExplainer, false)
        // The help button opens it again.
        mouseClick(part("sidebarHelpButton"))
        tryCompare(sheet, "opened", true)
        sheet.close()
        tryCompare(fixture.controller.firstRunHelp, "showExplainer", false)
    }
}
