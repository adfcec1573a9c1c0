import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// "Back" out of the review, to the list it was opened from: a chevron and
// the word, in `tint`, without button chrome until hovered.
ToolButton {
    id: root

    property color tint: Theme.accent

    flat: true
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    leftPadding: 4
    rightPadding: 8
    implicitHeight: 30

    background: Rectangle {
        implicitWidth: 30
        implicitHeight: 30
        radius: 6
        color: root.down ? Theme.withAlpha(root.tint, 0.22) : root.hovered ? Theme.withAlpha(root.tint, 0.12) : "transparent"
    }

    contentItem: Row {
        spacing: 2
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.left"
            size: 14
            color: root.tint
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Back")
            font: Theme.body
            color: root.tint
        }
    }

    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: qsTr("Back to the list")
    Accessible.name: qsTr("Back")
}
