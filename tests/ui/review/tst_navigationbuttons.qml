import QtQuick
import QtTest
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Review
import Pelloquintar.ReviewTestRig
import Pelloquintar.Test

Item {
    id: root
    width: 600
    height: 200

    Component {
        id: buttonsComponent

        Item {
            property alias rig: theRig
            property alias buttons: theButtons
            property alias pane: thePane

            anchors.fill: parent

            ReviewTestRig {
                id: theRig
            }
            StackNavigationButtons {
                id: theButtons
                width: parent.width
                controller: theRig.review.compare
            }
            ZoomablePhotoPane {
                id: thePane
                y: 60
                width: 200
                height: 120
                uri: theRig.photos[0]
                maxPixelSize: 240
            }
        }
    }

    TestCase {
        name: "StackNavigationButtons"
        when: windowShown

        function cleanup() {
            PqTest.setReduceMotion(false)
        }

        function make() {
            const holder = createTemporaryObject(buttonsComponent, root)
            verify(holder)
            return holder
        }

        function test_textsFollowTheNounAndTheArrowHint() {
            const holder = make()
            const cmp = holder.rig.review.compare
            cmp.commands.setCenterMode("flip")
            const previous = findChild(holder.buttons, "previousButton")
            const next = findChild(holder.buttons, "nextButton")
            // Three undecided photos, the first focused, one stack only.
            compare(holder.buttons.noun, "photo")
            compare(previous.enabled, false)
            compare(next.enabled, true)
            compare(next.ToolTip.text, "Next photo (→)")
            compare(previous.ToolTip.text, "Previous photo (←)")
            compare(next.Accessible.name, "Next photo")
            compare(next.Accessible.description, "Moves to another undecided photo in this stack")

            mouseClick(next)
            compare(cmp.model.rail.focusedMember, holder.rig.photos[1])
            compare(previous.enabled, true)

            // In the grid the buttons move between stacks, without the hint.
            cmp.commands.setCenterMode("grid")
            compare(holder.buttons.noun, "stack")
            compare(next.ToolTip.text, "Next stack")
            compare(next.Accessible.description, "Moves to another undecided stack without rating this one")
            compare(next.enabled, false)
            compare(previous.enabled, false)
        }

        function test_aStepFlashesItsButtonAndReduceMotionKeepsItsSize() {
            const holder = make()
            const cmp = holder.rig.review.compare
            cmp.commands.setCenterMode("flip")
            const next = findChild(holder.buttons, "nextButton")
            cmp.stepFocus(1)
            compare(next.flashing, true)
            tryCompare(next.contentItem, "scale", 1.2)
            holder.rig.advanceClock(300)
            compare(next.flashing, false)
            tryCompare(next.contentItem, "scale", 1)

            PqTest.setReduceMotion(true)
            cmp.stepFocus(-1)
            const previous = findChild(holder.buttons, "previousButton")
            compare(previous.flashing, true)
            compare(previous.contentItem.scale, 1)
            tryCompare(previous.contentItem, "glyph", Theme.accent)
        }

        function test_paneBadgeFollowsTheTitleAndStyle() {
            const holder = make()
            const badge = findChild(holder.pane, "badge")
            compare(badge.visible, false)
            holder.pane.title = "Reject"
            holder.pane.badgeStyle = "reject"
            compare(badge.visible, true)
            compare(badge.color.r, Theme.red.r)
            fuzzyCompare(badge.color.a, 0.92, 0.01)
            compare(badge.x, 10)
            compare(badge.y, 10)
            compare(findChild(holder.pane, "frame").visible, false)
            holder.pane.emphasized = true
            compare(findChild(holder.pane, "frame").border.width, 3)
            // The picture arrives at the asked size, told with its source.
            const loaded = createTemporaryQmlObject(
                "import QtTest; SignalSpy { signalName: \"imageLoaded\" }", root)
            loaded.target = holder.pane
            holder.pane.uri = holder.rig.photos[1]
            tryCompare(loaded, "count", 1)
            compare(loaded.signalArguments[0][0], holder.pane.imageSource)
            verify(holder.pane.imageSource.startsWith("image://thumbnail/240/"))
            verify(holder.pane.pictureSize.width > holder.pane.pictureSize.height)
        }
    }
}
