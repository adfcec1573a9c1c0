import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// A button of the list's toolbar: its symbol, with the tooltip `help`; the
// title is its accessible name. Toolbar buttons never show What's-This
// labels.
ToolButton {
    id: root

    property string symbol
    property string help

    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    display: AbstractButton.IconOnly
    implicitWidth: 32
    implicitHeight: 28

    ToolTip.text: help
    ToolTip.visible: hovered && help.length > 0
    ToolTip.delay: 600
    Accessible.name: text

    contentItem: Item {
        SymbolIcon {
            objectName: "symbol"
            anchors.centerIn: parent
            name: root.symbol
            size: 17
            color: root.enabled ? Theme.primaryText : Theme.tertiaryText
        }
    }
}
