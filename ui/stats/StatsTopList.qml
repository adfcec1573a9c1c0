pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Pelloquintar.Common

// One top list of the statistics screen: the title, then a row per entry
// (label and count) over a bar whose width is the entry's share of the
// largest count.
Column {
    id: root

    required property string title
    // Rows of {label, count, fraction, accessibleName}.
    required property var rows

    spacing: 12

    Text {
        width: root.width
        text: root.title
        textFormat: Text.PlainText
        font: Theme.headline
        color: Theme.primaryText
        elide: Text.ElideRight
    }

    Repeater {
        model: root.rows

        delegate: Column {
            id: row

            required property var modelData

            width: root.width
            spacing: 4
            Accessible.role: Accessible.StaticText
            Accessible.name: row.modelData.accessibleName

            RowLayout {
                width: row.width
                spacing: 8

                Text {
                    objectName: "rowLabel"
                    Layout.fillWidth: true
                    text: row.modelData.label
                    textFormat: Text.PlainText
                    font: Theme.subheadline
                    color: Theme.primaryText
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }

                Text {
                    objectName: "rowCount"
                    text: row.modelData.count
                    textFormat: Text.PlainText
                    font: Theme.subheadline
                    color: Theme.secondaryText
                    Accessible.ignored: true
                }
            }

            Item {
                width: row.width
                height: 6

                Rectangle {
                    objectName: "rowBar"
                    width: parent.width * row.modelData.fraction
                    height: parent.height
                    radius: height / 2
                    color: Theme.withAlpha(Theme.accent, 0.35)
                }
            }
        }
    }
}
