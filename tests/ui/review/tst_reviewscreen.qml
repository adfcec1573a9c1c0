import QtQuick
import QtTest
import Pelloquintar.Common
import Pelloquintar.Review
import Pelloquintar.ReviewTestRig

Item {
    id: root
    width: 900
    height: 640

    Component {
        id: reviewComponent

        Item {
            property alias rig: theRig
            property alias screen: theScreen

            anchors.fill: parent

            ReviewTestRig {
                id: theRig
            }
            StackReviewScreen {
                id: theScreen
                anchors.fill: parent
                controller: theRig.review
            }
        }
    }

    TestCase {
        name: "ReviewScreen"
        when: windowShown

        function makeReview() {
            const holder = createTemporaryObject(reviewComponent, root)
            verify(holder)
            return holder
        }

        function test_undoButtonFollowsTheReviewsHistory() {
            const holder = makeReview()
            const first = holder.rig.photos[0]
            const cmp = holder.rig.review.compare
            verify(cmp)
            const button = findChild(holder.screen, "undoButton")
            verify(button)
            const activated = createTemporaryQmlObject(
                "import QtTest; SignalSpy { signalName: \"activated\" }", root)
            activated.target = button

            // A fresh review: disabled, and Ctrl+Z does not reach it.
            compare(button.enabled, false)
            keyClick(Qt.Key_Z, Qt.ControlModifier)
            compare(activated.count, 0)

            compare(button.text, "Undo")
            compare(button.help, "Undo last rating (Ctrl+Z)")
            compare(button.accessibilityLabel, "Undo last rating")

            // One rating (a grid rating: at once) enables it.
            cmp.rateFocusedPhoto(Rating.Reject, Qt.size(0, 0))
            compare(holder.rig.rejected(), [first])
            compare(button.enabled, true)

            // Ctrl+Z takes the rating back, from the model and the store.
            keyClick(Qt.Key_Z, Qt.ControlModifier)
            compare(activated.count, 1)
            compare(cmp.model.ratings[first], undefined)
            compare(holder.rig.rejected(), [])
            compare(button.enabled, false)

            // A click does the same.
            cmp.rateFocusedPhoto(Rating.Keep, Qt.size(0, 0))
            compare(holder.rig.kept(), [first])
            mouseClick(button)
            compare(activated.count, 2)
            compare(holder.rig.kept(), [])
            compare(button.enabled, false)
        }

        function test_undoButtonStaysOffInADisabledToolbar() {
            const holder = makeReview()
            const cmp = holder.rig.review.compare
            const button = findChild(holder.screen, "undoButton")
            const activated = createTemporaryQmlObject(
                "import QtTest; SignalSpy { signalName: \"activated\" }", root)
            activated.target = button
            cmp.rateFocusedPhoto(Rating.Reject, Qt.size(0, 0))
            cmp.rateFocusedPhoto(Rating.Keep, Qt.size(0, 0))
            verify(button.enabled)
            button.parent.enabled = false
            compare(button.enabled, false)
            // The button stays off; the screen's own key still undoes, once.
            keyClick(Qt.Key_Z, Qt.ControlModifier)
            compare(activated.count, 0)
            compare(holder.rig.rejected(), [holder.rig.photos[0]])
            compare(holder.rig.kept(), [])
        }

        function test_unavailableWhenThePhotosAreGone() {
            const holder = makeReview()
            const unavailable = findChild(holder.screen, "unavailable")
            const loader = findChild(holder.screen, "compareLoader")
            compare(unavailable.visible, false)
            verify(loader.item !== null)

            holder.rig.stackGone = true
            compare(unavailable.visible, true)
            compare(loader.item, null)
            compare(findChild(unavailable, "title").text, "Stack unavailable")
            compare(findChild(unavailable, "description").text,
                    "Those photos are no longer in the current library snapshot.")

            // Back again: a new compare screen with a new model.
            holder.rig.stackGone = false
            compare(unavailable.visible, false)
            verify(loader.item !== null)
            compare(loader.item.controller, holder.rig.review.compare)
        }

        function test_slideRunsOverThePhotoAreaAndEnds() {
            const holder = makeReview()
            const cmp = holder.rig.review.compare
            cmp.model.centerMode = "flip"
            const slide = findChild(holder.screen, "decisionSlide")
            verify(slide)
            compare(slide.visible, false)

            cmp.rateFocusedPhoto(Rating.Reject, Qt.size(0, 0))
            compare(slide.visible, true)
            compare(slide.enabled, false)
            compare(slide.Accessible.ignored, true)
            // The picture moves down and fades as the progress runs.
            const image = findChild(slide, "slideImage")
            tryVerify(function() { return image.y > slide.height * 0.9 }, 2000)
            verify(image.opacity < 0.8)

            holder.rig.advanceClock(200)
            compare(slide.visible, false)
            compare(cmp.model.rail.focusedMember, holder.rig.photos[1])
        }

        function test_photoDragIsHandedOnPastItsThreshold() {
            const holder = makeReview()
            const area = findChild(holder.screen, "photoArea")
            verify(area)
            const x = area.width / 2
            const y = area.height / 2
            mousePress(area, x, y)
            mouseMove(area, x, y + 10)
            mouseMove(area, x, y + 20)
            compare(holder.rig.dragChangeCount, 0)
            for (let step = 1; step <= 8; ++step)
                mouseMove(area, x, y + 20 + 10 * step)
            verify(holder.rig.dragChangeCount > 0)
            mouseRelease(area, x, y + 100)
            compare(holder.rig.dragEndCount, 1)
            verify(holder.rig.lastDragEnd.height > 28)
            compare(holder.rig.lastDragEnd.width, 0)
        }

        function test_aRejectOpensTheDestinationSheetWhichSavesOrCancels() {
            const holder = makeReview()
            const cmp = holder.rig.review.compare
            holder.rig.foldersConfigured = false
            const sheet = findChild(holder.screen, "destinationSheet")
            verify(sheet)
            compare(sheet.setupView, null)

            cmp.rateFocusedPhoto(Rating.Reject, Qt.size(0, 0))
            compare(cmp.prompt.destinationSetupSourceId, "local.folders")
            verify(sheet.setupView !== null)
            tryCompare(sheet.setupView, "opened", true)
            compare(sheet.setupView.controller, cmp.prompt.destinationSetup)

            // The sheet's choice is stored and the sheet goes.
            cmp.prompt.destinationSetup.chooseRecoverableDelete()
            compare(holder.rig.foldersConfigured, true)
            compare(cmp.prompt.destinationSetupShown, false)
            compare(sheet.setupView, null)

            // Escape on the first step declines: the request ends.
            holder.rig.foldersConfigured = false
            cmp.rateFocusedPhoto(Rating.Reject, Qt.size(0, 0))
            tryCompare(sheet.setupView, "opened", true)
            keyClick(Qt.Key_Escape)
            compare(cmp.prompt.destinationSetupShown, false)
            compare(holder.rig.foldersConfigured, false)
        }

        function test_anEmptySheetClosesByEscapeOrAClickOutside() {
            const holder = makeReview()
            holder.rig.foldersConfigured = false
            holder.rig.sheetContentAvailable = false
            // A fresh compare screen, made without the sheet's content.
            holder.rig.stackGone = true
            holder.rig.stackGone = false
            const cmp = holder.rig.review.compare
            // In the new screen (the old one is still being taken down).
            const sheet = findChild(findChild(holder.screen, "compareLoader").item, "emptySheet")
            verify(sheet)

            cmp.rateFocusedPhoto(Rating.Reject, Qt.size(0, 0))
            verify(cmp.prompt.destinationSetupShown)
            tryCompare(sheet, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
            compare(cmp.prompt.destinationSetupShown, false)

            cmp.rateFocusedPhoto(Rating.Reject, Qt.size(0, 0))
            tryCompare(sheet, "opened", true)
            mouseClick(root, 5, root.height - 5)
            tryCompare(sheet, "visible", false)
            compare(cmp.prompt.destinationSetupShown, false)
        }
    }
}
