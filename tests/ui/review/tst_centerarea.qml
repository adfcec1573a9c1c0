import QtQuick
import QtTest
import Pelloquintar.Common
import Pelloquintar.Review
import Pelloquintar.ReviewTestRig

Item {
    id: root
    width: 900
    height: 640

    // A stand-in rating plate: the real one is the compare screen's.
    Component {
        id: plateComponent
        Rectangle {
            property var currentRating
            property real plateOpacity: 1
            signal triggered(string action, int rating)
            objectName: "plate"
            width: 120
            height: 40
        }
    }

    Component {
        id: areaComponent

        Item {
            property alias rig: theRig
            property alias area: theArea

            anchors.fill: parent

            ReviewTestRig {
                id: theRig
            }
            CompareCenterArea {
                id: theArea
                anchors.fill: parent
                controller: theRig.review.compare
                ratingPlate: plateComponent
            }
        }
    }

    TestCase {
        name: "CompareCenterArea"
        when: windowShown

        function makeArea() {
            const holder = createTemporaryObject(areaComponent, root)
            verify(holder)
            return holder
        }

        function tileAt(grid, index) {
            tryVerify(() => grid.itemAtIndex(index) !== null, 1000, "cell " + index)
            const cell = grid.itemAtIndex(index)
            const tile = findChild(cell, "tile")
            verify(tile)
            return tile
        }

        function borderOf(tile) {
            return findChild(tile, "tileBorder")
        }

        function test_gridShowsTheUndecidedPhotosAsTiles() {
            const holder = makeArea()
            const cmp = holder.rig.review.compare
            cmp.commands.setCenterMode("grid")
            // The second photo focused; the first is the recommended one.
            cmp.stepFocus(1)
            compare(cmp.model.rail.focusedMember, holder.rig.photos[1])
            const grid = findChild(holder.area, "photoGrid")
            verify(grid)
            tryCompare(grid, "count", 3)
            compare(findChild(holder.area, "gridLayer").visible, true)

            const best = borderOf(tileAt(grid, 0))
            compare(best.visible, true)
            compare(best.border.width, 1.5)
            fuzzyCompare(best.border.color.a, 0.5, 0.01)
            const focused = borderOf(tileAt(grid, 1))
            compare(focused.visible, true)
            compare(focused.border.width, 3)
            compare(focused.border.color, Theme.accent)
            compare(borderOf(tileAt(grid, 2)).visible, false)
            compare(tileAt(grid, 0).Accessible.name, "Recommended photo")
            compare(tileAt(grid, 2).Accessible.name, "Photo")

            // The focused pane stays, hidden and without hits; the grid's
            // plate marks no rating.
            const pane = findChild(holder.area, "focusedPane")
            compare(pane.visible, true)
            compare(pane.opacity, 0)
            compare(pane.enabled, false)
            const plate = findChild(holder.area, "gridPlate")
            verify(plate.item)
            compare(plate.item.currentRating, undefined)
            compare(plate.item.plateOpacity, 0.7)
            compare(findChild(holder.area, "singlePhotoPlate").active, false)
        }

        function test_tilesAndTheSpaceBetweenThemOpenAPhoto() {
            const holder = makeArea()
            const cmp = holder.rig.review.compare
            cmp.commands.setCenterMode("grid")
            const grid = findChild(holder.area, "photoGrid")
            tryCompare(grid, "count", 3)

            // A tap between the first two tiles opens the focused photo.
            const first = tileAt(grid, 0)
            const gap = first.mapToItem(holder.area, first.width + 4, first.height / 2)
            mouseClick(holder.area, gap.x, gap.y)
            compare(cmp.model.centerMode, "flip")
            compare(cmp.model.rail.focusedMember, holder.rig.photos[0])
            const pane = findChild(holder.area, "focusedPane")
            compare(pane.opacity, 1)
            compare(pane.enabled, true)

            // A tile opens its own photo.
            cmp.commands.setCenterMode("grid")
            tryCompare(grid, "count", 3)
            mouseClick(tileAt(grid, 2))
            compare(cmp.model.centerMode, "flip")
            compare(cmp.model.rail.focusedMember, holder.rig.photos[2])
        }

        function test_timeAndLocationMoveTheFirstRowDown() {
            const holder = makeArea()
            holder.rig.review.compare.commands.setCenterMode("grid")
            const grid = findChild(holder.area, "photoGrid")
            tryCompare(grid, "count", 3)
            compare(tileAt(grid, 0).mapToItem(holder.area, 0, 0).y, 44)
            holder.area.metadataVisible = true
            tryCompare(grid, "topMargin", 76)
            grid.positionViewAtBeginning()
            compare(tileAt(grid, 0).mapToItem(holder.area, 0, 0).y, 76)
        }

        function test_aSlideShowsTheNextPhotoBehindItAndHidesThePlate() {
            const holder = makeArea()
            const cmp = holder.rig.review.compare
            cmp.commands.setCenterMode("flip")
            const pane = findChild(holder.area, "focusedPane")
            const plate = findChild(holder.area, "singlePhotoPlate")
            const canvas = findChild(holder.area, "canvas")
            compare(pane.visible, true)
            verify(plate.item)
            compare(plate.item.currentRating, undefined)
            compare(canvas.visible, false)

            // The plate's buttons rate the focused photo: Keep. The next
            // photo shows behind the sliding one at once, without a plate.
            const rated = pane.uri
            plate.item.triggered("keep", Rating.Keep)
            compare(cmp.presentation.decisionSlideActive, true)
            compare(pane.visible, true)
            verify(pane.uri !== rated)
            compare(pane.uri, cmp.presentation.decisionSlideUpcomingURI)
            compare(plate.active, false)
            compare(canvas.visible, false)

            holder.rig.advanceClock(200)
            compare(cmp.presentation.decisionSlideActive, false)
            compare(pane.visible, true)
            compare(plate.active, true)
            compare(cmp.model.rail.focusedMember, pane.uri)
            compare(holder.rig.kept(), [holder.rig.photos[0]])

            // The last photo slides away over the plain canvas (green: all
            // of the stack is decided).
            plate.item.triggered("keep", Rating.Keep)
            holder.rig.advanceClock(200)
            plate.item.triggered("reject", Rating.Reject)
            compare(cmp.presentation.decisionSlideActive, true)
            compare(pane.visible, false)
            compare(canvas.visible, true)
            compare(canvas.color, Theme.stageAllRatedBackground)
        }

        function test_aFinishedStackShowsTheStatusPanelOnGreen() {
            const holder = makeArea()
            const cmp = holder.rig.review.compare
            cmp.commands.setCenterMode("grid")
            cmp.rateFocusedPhoto(Rating.Keep, Qt.size(0, 0))
            cmp.rateFocusedPhoto(Rating.Keep, Qt.size(0, 0))
            cmp.rateFocusedPhoto(Rating.Reject, Qt.size(0, 0))
            compare(findChild(holder.area, "gridLayer").visible, false)
            compare(findChild(holder.area, "focusedPane").visible, false)
            const panel = findChild(holder.area, "statusPanel")
            compare(panel.visible, true)
            compare(findChild(panel, "statusCaption").text, "Returning to the group…")
            compare(panel.Accessible.name, "All photos decided. Returning to the group…")
            compare(holder.area.canvasColor, Theme.stageAllRatedBackground)
        }
    }
}
