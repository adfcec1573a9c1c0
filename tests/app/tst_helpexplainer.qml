import QtQuick
import QtQuick.Controls
import QtTest
import Pelloquintar.Common
import Pelloquintar.App

TestCase {
    id: testCase
    name: "HelpExplainer"
    width: 1100
    height: 720
    visible: true
    when: windowShown

    Component {
        id: sheetComponent
        HelpExplainerSheet {
            pages: HelpCopy.explainerPages
        }
    }

    SignalSpy {
        id: finishedSpy
        signalName: "finished"
    }

    function openSheet() {
        const sheet = createTemporaryObject(sheetComponent, testCase)
        finishedSpy.clear()
        finishedSpy.target = sheet
        sheet.open()
        tryCompare(sheet, "opened", true)
        return sheet
    }

    function part(sheet, name) {
        const found = findChild(sheet.contentItem, name)
        verify(found, name)
        return found
    }

    function test_opensOnTheFirstPageTitledWelcome() {
        const sheet = openSheet()
        compare(sheet.title, "Welcome")
        compare(sheet.page, 0)
        compare(part(sheet, "pageTitle").text, "Find bursts")
        compare(part(sheet, "primaryButton").text, "Continue")
        compare(part(sheet, "pageIndicator").Accessible.name, "Page 1 of 4")
    }

    function test_getStartedOnTheLastPageFinishesOnceAndStays() {
        const sheet = openSheet()
        const button = part(sheet, "primaryButton")
        for (let i = 0; i < 3; ++i)
            mouseClick(button)
        compare(sheet.page, 3)
        compare(button.text, "Get Started")
        compare(finishedSpy.count, 0)
        mouseClick(button)
        compare(finishedSpy.count, 1)
        compare(sheet.page, 3)
        // The sheet leaves closing to its owner.
        verify(sheet.opened)
    }

    function test_returnPressesThePrimaryButton() {
        const sheet = openSheet()
        tryVerify(() => part(sheet, "primaryButton").activeFocus)
        // Its ring shows which button Return presses.
        verify(part(sheet, "primaryButton").visualFocus)
        keyClick(Qt.Key_Return)
        compare(sheet.page, 1)
        keyClick(Qt.Key_Space)
        compare(sheet.page, 2)
        // Tab finds no other button (the dots are one control): Return
        // still moves on.
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Return)
        compare(sheet.page, 3)
    }

    function test_escapeClosesTheSheetFromAnyPage() {
        for (let page = 0; page < 4; page += 3) {
            const sheet = openSheet()
            sheet.show(page, false)
            tryVerify(() => part(sheet, "primaryButton").activeFocus)
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
            compare(finishedSpy.count, 0, "closing is not finishing")
        }
    }

    function test_theThirdDotJumpsStraightToPageThree() {
        const sheet = openSheet()
        mouseClick(part(sheet, "dot2"))
        compare(sheet.page, 2)
        compare(part(sheet, "pageTitle").text, "Keep the best")
        compare(part(sheet, "primaryButton").text, "Continue")
        compare(part(sheet, "pageIndicator").Accessible.name, "Page 3 of 4")
        mouseClick(part(sheet, "dot0"))
        compare(sheet.page, 0)
    }

    function test_accessibilityAdjustsOnePageWithinTheEnds() {
        const sheet = openSheet()
        const indicator = part(sheet, "pageIndicator")
        indicator.Accessible.decreaseAction()
        compare(sheet.page, 0)
        indicator.Accessible.increaseAction()
        compare(sheet.page, 1)
        compare(indicator.Accessible.name, "Page 2 of 4")
        sheet.page = 3
        indicator.Accessible.increaseAction()
        compare(sheet.page, 3)
        compare(indicator.Accessible.name, "Page 4 of 4")
        indicator.Accessible.decreaseAction()
        compare(sheet.page, 2)
    }

    function test_onlyTheSecondPageShowsRows() {
        const sheet = openSheet()
        const rows = part(sheet, "pageRows")
        for (let page = 0; page < 4; ++page) {
            sheet.page = page
            compare(rows.visible, page === 1, "page " + (page + 1))
        }
        sheet.page = 1
        waitForRendering(sheet.contentItem)
        verify(rows.height > 3 * 14)
    }

    function test_bodiesWrapWithinTheirWidthAtTheSmallestSize() {
        const sheet = openSheet()
        sheet.width = 420
        sheet.height = 440
        const body = part(sheet, "pageBody")
        for (let page = 0; page < 4; ++page) {
            sheet.page = page
            waitForRendering(sheet.contentItem)
            verify(body.width <= 420, "page " + (page + 1))
            verify(!body.truncated, "page " + (page + 1))
            const button = part(sheet, "primaryButton")
            const bottom = button.mapToItem(sheet.contentItem, 0, button.height).y
            verify(bottom <= sheet.contentItem.height + 0.5, "page " + (page + 1) + ": the button fits")
        }
        sheet.page = 3
        verify(body.lineCount > 1)
    }
}
