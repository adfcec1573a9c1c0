import QtQuick
import Pelloquintar.Common

// A symbol in its tint, centred on a 32-pixel rounded tile of the same tint,
// faint: the lead of every settings row.
Rectangle {
    id: tile

    property string symbol
    property color tint: Theme.accent

    implicitWidth: 32
    implicitHeight: 32
    radius: 8
    color: Theme.withAlpha(tint, 0.12)

    SymbolIcon {
        objectName: "tileSymbol"
        anchors.centerIn: parent
        name: tile.symbol
        size: 17
        color: tile.tint
    }
}
