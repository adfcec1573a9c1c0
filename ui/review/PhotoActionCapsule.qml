import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// A way out of the application with the focused photo ("Edit", "Show in
// File Manager"): a title and a symbol in a capsule that takes the click.
AbstractButton {
    id: control

    property string systemImage: ""
    // The tooltip; none when empty.
    property string help: ""

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5

    Accessible.role: Accessible.Button
    Accessible.name: text

    ToolTip.text: help
    ToolTip.visible: hovered && help.length > 0
    ToolTip.delay: 600

    background: CapsuleBackground {
        hovered: control.hovered
        pressed: control.down
        focusRing: control.visualFocus
    }

    contentItem: Row {
        spacing: 5

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: control.systemImage
            size: 13
            color: Theme.primaryText
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textFormat: Text.PlainText
            font: Theme.weighted(Theme.footnote, Font.Medium)
            color: Theme.primaryText
        }
    }
}
