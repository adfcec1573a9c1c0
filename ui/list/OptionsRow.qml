import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// A row of the view options panel: its symbol and title in the primary
// colour, and a checkmark in the accent colour on the selected row of a
// choice; the whole row takes clicks.
AbstractButton {
    id: row

    property string symbol
    property bool selected: false
    property bool selectable: true

    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    implicitHeight: 30

    Accessible.role: selectable ? Accessible.RadioButton : Accessible.Button
    Accessible.name: text
    Accessible.checkable: selectable
    Accessible.checked: selected
    Accessible.selected: selected

    background: Rectangle {
        color: row.down ? Theme.withAlpha(Theme.primaryText, 0.1)
               : row.hovered ? Theme.withAlpha(Theme.primaryText, 0.05) : "transparent"
    }

    SymbolIcon {
        id: icon
        objectName: "symbol"
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        name: row.symbol
        size: 15
        color: Theme.primaryText
    }
    Text {
        objectName: "title"
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.right: check.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: row.text
        font: Theme.body
        color: Theme.primaryText
        elide: Text.ElideRight
    }
    SymbolIcon {
        id: check
        objectName: "checkmark"
        x: row.width - 10 - width
        anchors.verticalCenter: parent.verticalCenter
        visible: row.selected
        name: "checkmark"
        size: 14
        color: Theme.accent
    }
}
