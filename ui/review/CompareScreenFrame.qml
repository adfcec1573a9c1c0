import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelloquintar.Common
import Pelloquintar.Review

// The rating side of a compare screen, always dark: a toolbar with the undo
// button over the photo stage, where the focused photo stands, the
// photo-navigation drag is attached and the decision slide runs; and the
// reject-destination sheet.
Item {
    id: root

    required property StackCompareController controller
    readonly property StackCompareModel model: controller.model
    readonly property string focusedURI: model.focusedMember
    readonly property string focusedSource: focusedURI.length > 0
                                            ? "image://thumbnail/1024/" + encodeURIComponent(focusedURI) : ""

    palette.window: "#1e1e20"
    palette.windowText: "#f2f2f2"
    palette.button: "#3a3a3c"
    palette.buttonText: "#f2f2f2"
    palette.text: "#f2f2f2"
    palette.base: "#2b2b2d"
    palette.disabled.buttonText: "#7a7a7e"
    palette.disabled.windowText: "#7a7a7e"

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
            color: "#1e1e20"
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: "#38383a"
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
                color: "#d8d8dc"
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
                    root.controller.setFocusImage(root.focusedURI, source.toString())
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
        parent: Overlay.overlay
        controller: root.controller
    }
}
