import QtQuick
import Pelloquintar.Common
import Pelloquintar.Review

// The compare screen's centre area over a fixture's compare controller, as
// the screen stages it: black, zoomable, with the Previous and Next buttons.
Item {
    id: root

    required property StackCompareController controller

    Rectangle {
        anchors.fill: parent
        color: root.controller.model.allMembersRated ? Theme.stageAllRatedBackground : Theme.stageBackground
    }

    MagnifiedContent {
        anchors.fill: parent
        model: root.controller.model
        allowsPan: root.controller.model.centerMode === "flip"
        imageSize: area.focusedPictureSize
        onPinchStarted: root.controller.commands.handlePinchStarted()

        CompareCenterArea {
            id: area
            anchors.fill: parent
            controller: root.controller
        }
    }

    StackNavigationButtons {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        controller: root.controller
        visible: !root.controller.presentation.decisionSlideActive
                 && (root.controller.center.canNavigatePrevious || root.controller.center.canNavigateNext)
    }
}
