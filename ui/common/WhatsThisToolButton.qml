import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// A toolbar button with a symbol and a title: normally only the symbol
// shows; while `whatsThisActive` (the screen's WhatsThisScope copy) is true
// the title shows beside it, and the button grows to hold it. `help` is its
// tooltip; the title is its accessible name.
ToolButton {
    id: root

    property string symbol
    property string help
    property bool whatsThisActive: false
    // The symbol's and the title's colour.
    property color tint: Theme.primaryText
    property real symbolSize: 17

    readonly property bool showsTitle: display !== AbstractButton.IconOnly && text.length > 0

    display: whatsThisActive ? AbstractButton.TextBesideIcon : AbstractButton.IconOnly
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    leftPadding: showsTitle ? 8 : 4
    rightPadding: showsTitle ? 10 : 4
    implicitWidth: Math.max(32, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 28

    ToolTip.text: help
    ToolTip.visible: hovered && help.length > 0
    ToolTip.delay: 600
    Accessible.name: text

    contentItem: Row {
        spacing: 5
        opacity: root.enabled ? 1 : 0.45

        SymbolIcon {
            objectName: "symbol"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.symbol.length > 0
            name: root.symbol
            size: root.symbolSize
            color: root.tint
        }
        Text {
            objectName: "title"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.showsTitle
            text: root.text
            textFormat: Text.PlainText
            font: Theme.footnote
            color: root.tint
        }
    }
}
