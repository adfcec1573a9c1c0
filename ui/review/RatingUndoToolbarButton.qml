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
    readonly property string help: "Undo last rating (Ctrl+Z)"
    readonly property string accessibilityLabel: "Undo last rating"

    signal activated()

    enabled: undoStack !== null && undoStack.canUndo
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    display: AbstractButton.TextBesideIcon
    text: "Undo"

    ToolTip.text: help
    ToolTip.visible: hovered
    ToolTip.delay: 600
    Accessible.name: accessibilityLabel

    contentItem: Row {
        spacing: 5
        opacity: root.enabled ? 1 : 0.45

        SymbolIcon {
            objectName: "symbol"
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.uturn.backward"
            size: 14
            color: root.palette.buttonText
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            font: Theme.body
            color: root.palette.buttonText
        }
    }

    onClicked: root.activated()

    Shortcut {
        sequence: "Ctrl+Z"
        enabled: root.enabled
        onActivated: root.activated()
    }
}
