import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// The round undo badge on a kept or rejected photo: a white arrow on an
// accent-coloured disc with a faint shadow. A click (onClicked) takes back
// that photo's decision; the owner places it and gives its texts, shown as
// they are.
AbstractButton {
    id: root

    property real fontSize: 18
    property string help
    property string accessibilityLabel
    property string accessibilityHint

    readonly property real symbolSize: fontSize + 2

    implicitWidth: symbolSize + 1
    implicitHeight: symbolSize + 1
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    ToolTip.text: help
    ToolTip.visible: hovered && help.length > 0
    ToolTip.delay: 600

    Accessible.role: Accessible.Button
    Accessible.name: accessibilityLabel
    Accessible.description: accessibilityHint

    // The symbols are the button's own children, not a content item: a
    // control makes its content item in a step of its own, and a rail makes
    // a badge for every cell it shows. Without padding they lie the same.

    // The shadow: the disc in black at 35 %, half a pixel lower and a
    // pixel wider, so that its edge shows like a soft shadow of radius 1.
    SymbolShadow {
        x: (root.width - width) / 2
        y: (root.height - height) / 2 + 0.5
        size: root.symbolSize + 1
        devicePixelRatio: symbol.Screen.devicePixelRatio
    }
    SymbolIcon {
        id: symbol
        objectName: "symbol"
        anchors.centerIn: parent
        name: "arrow.uturn.backward.circle.fill"
        size: root.symbolSize
        color: "white"
        secondaryColor: Theme.accent
    }
}
