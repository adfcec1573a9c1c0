import QtQuick
import Pelloquintar.Common

// The hairline between two rows of a settings card, from the rows' text on:
// past the icon tile by default.
Item {
    id: separator

    property real inset: 12 + 32 + 14

    width: parent ? parent.width : 0
    height: 1

    Rectangle {
        x: separator.inset
        width: parent.width - x
        height: 1
        color: Theme.separator
    }
}
