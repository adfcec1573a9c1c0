import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// A small capsule with a symbol, a line of text, or both: the photo's date
// and file name, its place, or the clock that brings them back. The whole
// capsule takes the click.
AbstractButton {
    id: control

    property string systemImage: ""
    // The tooltip; none when empty.
    property string help: ""
    // Longer texts are cut in the middle.
    property real maximumTextWidth: 360

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5

    Accessible.role: Accessible.Button

    ToolTip.text: help
    ToolTip.visible: hovered && help.length > 0
    ToolTip.delay: 600

    background: CapsuleBackground {
        hovered: control.hovered
        pressed: control.down
    }

    contentItem: Row {
        spacing: 4

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.systemImage.length > 0
            name: control.systemImage
            size: 12
            color: Theme.secondaryText
        }

        Text {
            objectName: "chipText"
            anchors.verticalCenter: parent.verticalCenter
            visible: control.text.length > 0
            width: Math.min(implicitWidth, control.maximumTextWidth)
            text: control.text
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideMiddle
            font: Theme.weighted(Theme.caption, Font.Medium)
            color: Theme.secondaryText
        }
    }
}
