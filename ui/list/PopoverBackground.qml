import QtQuick
import Pelloquintar.Common

// The face of the list's popovers: a rounded opaque panel with a hairline
// edge and a soft shadow below it, so that it stands off the list.
Item {
    // The shadow: a few widening translucent outlines below the panel.
    Repeater {
        model: 4

        Rectangle {
            required property int index
            x: -index
            y: 2 - index + 2
            width: parent.width + 2 * index
            height: parent.height + 2 * index
            radius: 10 + index
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, (Theme.dark ? 0.22 : 0.07) * (4 - index) / 4)
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Theme.dark ? Qt.rgba(0.17, 0.17, 0.18, 1) : Qt.rgba(0.99, 0.99, 0.99, 1)
        border.width: 1
        border.color: Theme.withAlpha(Theme.primaryText, Theme.dark ? 0.2 : 0.14)
    }
}
