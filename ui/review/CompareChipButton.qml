import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// A capsule button of the compare screen's top overlay: a symbol and a short
// title on the dark material, with its tooltip and accessibility texts.
AbstractButton {
    id: root

    property string symbol
    property string help
    property string accessibleName: text
    property string accessibleHint
    property color fill: Qt.rgba(0.17, 0.17, 0.18, 0.85)
    property color foreground: "#f2f2f7"

    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    leftPadding: 10
    rightPadding: 10
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 30

    ToolTip.text: help
    ToolTip.visible: hovered && help.length > 0
    ToolTip.delay: 600
    Accessible.name: accessibleName
    Accessible.description: accessibleHint

    background: Rectangle {
        radius: height / 2
        color: root.fill
        opacity: root.pressed ? 0.7 : 1
    }
    contentItem: Row {
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.symbol.length > 0
            name: root.symbol
            size: 14
            color: root.foreground
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            font: Theme.weighted(Theme.footnote, Font.Medium)
            color: root.foreground
        }
    }
}
