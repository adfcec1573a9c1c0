import QtQuick
import Pelloquintar.Common

// The mark of the recommended photo: a star on the accent colour, with the
// word "Recommended" unless `compact` (a grid tile has no room for it). It
// stands apart from the focus ring, so both show on the same photo.
Rectangle {
    id: root

    property bool compact: false

    implicitWidth: compact ? 22 : row.implicitWidth + 16
    implicitHeight: compact ? 22 : Math.max(22, row.implicitHeight + 8)
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Theme.accent
    border.width: 1.5
    border.color: "white"

    Accessible.role: Accessible.StaticText
    Accessible.name: "Recommended photo"

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "star.fill"
            size: 12
            color: "white"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: !root.compact
            text: "Recommended"
            textFormat: Text.PlainText
            font: Theme.weighted(Theme.caption, Font.DemiBold)
            color: "white"
        }
    }
}
