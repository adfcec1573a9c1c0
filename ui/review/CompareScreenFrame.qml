import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelloquintar.Common
import Pelloquintar.Review

// The rating side of a compare screen: a toolbar with the undo button over
// the black photo stage, where the focused photo stands, the
// photo-navigation drag is attached and the decision slide runs; and the
// reject-destination sheet.
Item {
    id: root

    required property StackCompareController controller
    readonly property StackCompareModel model: controller.model
    readonly property string focusedURI: model.focusedMember
    readonly property string focusedSource: focusedURI.length > 0
                                            ? "image://thumbnail/1024/" + encodeURIComponent(focusedURI) : ""

    Rectangle {
        anchors.fill: parent
        color: Theme.stageBackground
    }

    ToolBar {
        id: toolbar
        objectName: "toolbar"
        anchors.left: parent.left
        anchors.right: parent.right

        background: Rectangle {
            color: Theme.windowBackground
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.separator
            }
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 8
            spacing: 8

            Text {
                objectName: "summary"
                Layout.fillWidth: true
                text: root.model.decisionSummaryText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.callout
                color: Theme.secondaryText
            }
            RatingUndoToolbarButton {
                objectName: "undoButton"
                undoStack: root.controller.undoStack
                onActivated: root.controller.undoLastRating()
            }
        }
    }

    Item {
        id: photoArea
        objectName: "photoArea"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true

        Image {
            id: focusedPhoto
            objectName: "focusedPhoto"
            anchors.fill: parent
            anchors.margins: 12
            visible: !root.controller.decisionSlideActive && root.focusedURI.length > 0
            source: root.focusedSource
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
            transform: Translate {
                y: root.controller.navDrag.height
            }
            onStatusChanged: {
                if (status === Image.Ready)
                    root.controller.setFocusImage(root.focusedURI, root.focusedSource)
            }
        }

        PhotoNavSwipe {
            controller: root.controller
        }

        DecisionSlideOverlay {
            objectName: "decisionSlide"
            anchors.fill: parent
            anchors.margins: 12
            controller: root.controller
        }

        Text {
            anchors.centerIn: parent
            visible: root.focusedURI.length === 0 && !root.controller.decisionSlideActive
            text: root.model.isFinished ? "Every photo of this stack is rated" : ""
            textFormat: Text.PlainText
            font: Theme.title3
            color: "#d8d8dc"
        }
    }

    RejectDestinationSheet {
        objectName: "destinationSheet"
        controller: root.controller
    }
}
