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
            signal action(int index)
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

        function test_gridShowsTheUndecidedPhotosAsTiles() {
            const holder = makeArea()
            const cmp = holder.rig.review.compare
            cmp.setCenterMode("grid")
            const grid = findChild(holder.area, "photoGrid")
            verify(grid)
            tryCompare(grid, "count", 3)
            compare(findChild(holder.area, "gridLayer").visible, true)
            // The focused pane stays, hidden and without hits.
            const pane = findChild(holder.area, "focusedPane")
            compare(pane.visible, true)
            compare(pane.opacity, 0)
            compare(pane.enabled, false)
            verify(holder.area.controller.centerPhotoLayer === "pane")
        }
    }
}
