import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Review

// The toolbar button that takes back the last rating of the review: enabled
// exactly while the review's undo stack holds an entry (and its
// surroundings are enabled), pressed or Ctrl+Z. The owner acts on
// activated().
ToolButton {
    id: root

    required property RatingUndoStack undoStack

    signal activated()

    enabled: undoStack !== null && undoStack.canUndo
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    display: AbstractButton.TextBesideIcon
    text: "Undo"

    ToolTip.text: "Undo last rating (Ctrl+Z)"
    ToolTip.visible: hovered
    ToolTip.delay: 600
    Accessible.name: "Undo last rating"

    contentItem: Row {
        spacing: 5

        SymbolIcon {
            objectName: "symbol"
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.uturn.backward"
            size: 14
            color: label.color
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            font: Theme.body
            color: root.palette.buttonText
            opacity: root.enabled ? 1 : 0.45
        }
    }

    onClicked: root.activated()

    Shortcut {
        sequence: "Ctrl+Z"
        enabled: root.enabled
        onActivated: root.activated()
    }
}
