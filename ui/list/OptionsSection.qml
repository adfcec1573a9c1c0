import QtQuick
import Pelloquintar.Common

// A section of the view options panel: an optional header above a rounded
// group of rows, separated by hairlines.
Column {
    id: section

    property string title
    default property alias rows: group.data

    spacing: 6

    Text {
        objectName: "sectionTitle"
        visible: section.title.length > 0
        leftPadding: 10
        text: section.title
        font: Theme.subheadline
        color: Theme.secondaryText
    }

    Rectangle {
        width: section.width
        height: group.implicitHeight
        radius: 8
        color: Theme.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.04)
        border.width: 1
        border.color: Theme.withAlpha(Theme.primaryText, 0.08)

        Column {
            id: group
            width: parent.width
        }
    }
}
