import QtQuick
import Pelloquintar.Common

// A symbol on a rounded tile of its own colour, leading a card.
Rectangle {
    id: tile

    property string symbol
    property color tint: Theme.accent

    implicitWidth: 48
    implicitHeight: 48
    radius: 12
    color: Theme.withAlpha(tint, 0.12)

    SymbolIcon {
        objectName: "tileSymbol"
        anchors.centerIn: parent
        name: tile.symbol
        size: 22
        color: tile.tint
    }
}
