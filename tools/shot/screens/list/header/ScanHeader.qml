pragma ComponentBehavior: Bound

import QtQuick
import Pelloquintar.Common
import Pelloquintar.List

// The root level while the background scan runs: the title and toolbar,
// the scan line with its details open, the burst tip and a few rows.
Item {
    id: root

    required property ScanHeaderModel header
    required property ListOptions options

    Rectangle {
        anchors.fill: parent
        color: Theme.screenBackground
    }

    // A turn of the event loop after the window arrives: a click on the line.
    Timer {
        interval: 0
        running: root.Window.window !== null
        onTriggered: root.header.showDetails = true
    }

    Column {
        width: parent.width

        LevelTop {
            width: parent.width
            options: root.options
        }

        ScanStatusHeaderControl {
            width: parent.width
            model: root.header
            status: "812 photos · newest 7/20 ready · 2 with stacks · analyzing 12/31"
        }

        StackCoachCard {
            width: parent.width
        }

        Repeater {
            model: ["Saturday at the lake", "Birthday dinner", "Old town walk"]

            Item {
                id: rowItem
                required property string modelData
                required property int index
                width: root.width
                height: 56

                Rectangle {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    radius: 6
                    color: Theme.withAlpha(Theme.secondaryText, 0.2)
                }
                Column {
                    x: 68
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        text: rowItem.modelData
                        font: Theme.headline
                        color: Theme.primaryText
                    }
                    Text {
                        text: (12 + rowItem.index * 7) + " photos"
                        font: Theme.subheadline
                        color: Theme.secondaryText
                    }
                }
            }
        }
    }
}
