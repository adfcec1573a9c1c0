pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Review

// The Previous and Next buttons of the compare screen, at the two ends of a
// row: they move between photos or, in the grid and with fewer than two
// undecided photos, between stacks (`noun` says which), and are disabled
// where there is nothing to move to. After a photo step the button of that
// direction flashes in the accent colour (growing a little unless motion is
// reduced).
Item {
    id: root

    required property StackCompareController controller
    // "photo" or "stack".
    property string noun: controller.center.navigatesByStack ? "stack" : "photo"
    // Adds the arrow key to the help text (single-photo mode).
    property bool arrowHint: controller.model.centerMode === "flip"
    // Between the buttons and the row's ends.
    property real sidePadding: 10

    implicitWidth: 2 * 44 + 2 * sidePadding + 20
    implicitHeight: 44

    component NavigationButton: AbstractButton {
        id: button

        required property int step
        readonly property bool flashing: root.controller.center.caretFlashDelta === step
        readonly property string direction: step < 0 ? "Previous " : "Next "

        width: 44
        height: 44
        anchors.verticalCenter: parent.verticalCenter
        enabled: step < 0 ? root.controller.center.canNavigatePrevious : root.controller.center.canNavigateNext
        opacity: enabled ? 1 : 0.35
        focusPolicy: Qt.NoFocus
        hoverEnabled: true

        Accessible.name: direction + root.noun
        Accessible.description: root.noun === "stack"
                                ? "Moves to another undecided stack without rating this one"
                                : "Moves to another undecided photo in this stack"
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: direction + root.noun + (root.arrowHint ? (step < 0 ? " (←)" : " (→)") : "")

        onClicked: root.controller.navigate(step)

        background: null
        contentItem: Item {
            // The flash comes in quickly and fades slowly.
            property color glyph: button.flashing ? Theme.accent : "white"
            property real base: button.flashing ? 0.55 : 0.35

            Behavior on glyph {
                ColorAnimation {
                    duration: button.flashing ? root.controller.center.caretFlashInMs : root.controller.center.caretFlashOutMs
                    easing.type: Easing.OutQuad
                }
            }

            scale: button.flashing && !Theme.reduceMotion ? 1.2 : 1
            Behavior on scale {
                enabled: !Theme.reduceMotion
                NumberAnimation {
                    duration: button.flashing ? root.controller.center.caretFlashInMs : root.controller.center.caretFlashOutMs
                    easing.type: Easing.OutQuad
                }
            }

            // The shadow under the symbol.
            SymbolIcon {
                x: (parent.width - width) / 2
                y: (parent.height - height) / 2 + 1
                name: "circle.fill"
                size: 38
                color: Qt.rgba(0, 0, 0, 0.35)
                opacity: 0.6
            }
            SymbolIcon {
                objectName: "navigationSymbol"
                anchors.centerIn: parent
                name: button.step < 0 ? "chevron.left.circle.fill" : "chevron.right.circle.fill"
                size: 36
                color: parent.glyph
                secondaryColor: Qt.rgba(0, 0, 0, parent.base)
            }
        }
    }

    NavigationButton {
        objectName: "previousButton"
        anchors.left: parent.left
        anchors.leftMargin: root.sidePadding
        step: -1
    }
    NavigationButton {
        objectName: "nextButton"
        anchors.right: parent.right
        anchors.rightMargin: root.sidePadding
        step: 1
    }
}
