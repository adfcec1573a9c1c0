pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.List

// The content of the view options popover: how the level is grouped, the
// sort order, the thumbnail size, and the way to the What's-This labels and
// the settings.
Flickable {
    id: panel

    // The level's axis and the axes it offers, as raw values.
    property string axis
    property var axes: []
    property bool sortOldestFirst: false
    property real listZoom: 0

    signal axisPicked(string axis)
    signal sortPicked(bool oldestFirst)
    signal zoomEdited(real zoom)
    signal settingsRequested()
    signal whatsThisRequested()

    contentWidth: width
    contentHeight: content.implicitHeight + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: content

        x: 12
        y: 12
        width: panel.width - 24
        spacing: 16

        OptionsSection {
            objectName: "groupBy"
            width: parent.width
            title: "Group By"

            Repeater {
                objectName: "axisRows"
                model: panel.axes

                OptionsRow {
                    required property string modelData
                    objectName: "axis_" + modelData
                    width: parent ? parent.width : 0
                    text: ListToolbarTexts.axisTitle(modelData)
                    symbol: ListToolbarTexts.axisSymbol(modelData)
                    selected: panel.axis === modelData
                    onClicked: panel.axisPicked(modelData)
                }
            }
        }

        OptionsSection {
            objectName: "sortOrder"
            width: parent.width
            title: "Sort Order"

            OptionsRow {
                objectName: "newestFirst"
                width: parent ? parent.width : 0
                text: "Newest First"
                symbol: "arrow.down"
                selected: !panel.sortOldestFirst
                onClicked: panel.sortPicked(false)
            }
            OptionsRow {
                objectName: "oldestFirst"
                width: parent ? parent.width : 0
                text: "Oldest First"
                symbol: "arrow.up"
                selected: panel.sortOldestFirst
                onClicked: panel.sortPicked(true)
            }
        }

        OptionsSection {
            objectName: "thumbnailSize"
            width: parent.width
            title: "Thumbnail Size"

            Item {
                width: parent ? parent.width : 0
                implicitHeight: zoomBar.implicitHeight + 12

                ListZoomBar {
                    id: zoomBar
                    objectName: "zoomBar"
                    x: 10
                    width: parent.width - 20
                    anchors.verticalCenter: parent.verticalCenter
                    zoom: panel.listZoom
                    onZoomEdited: (value) => panel.zoomEdited(value)
                }
            }
        }

        OptionsSection {
            objectName: "footer"
            width: parent.width

            OptionsRow {
                objectName: "whatsThis"
                width: parent ? parent.width : 0
                selectable: false
                text: "What's This?"
                symbol: "questionmark.circle"
                ToolTip.text: "Label the buttons and rails on this screen"
                ToolTip.visible: hovered
                ToolTip.delay: 600
                onClicked: panel.whatsThisRequested()
            }
            OptionsRow {
                objectName: "settings"
                width: parent ? parent.width : 0
                selectable: false
                text: "Settings…"
                symbol: "gearshape"
                onClicked: panel.settingsRequested()
            }
        }
    }
}
