import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// The thumbnail size slider: an optional leading item, the small and large
// magnifier symbols (pictures, not buttons) around a continuous slider over
// 0 to 1. With `showsBarBackground` the row is padded 12 by 8 pixels on the
// bar material; without it it has no margins and no background.
Item {
    id: root

    property real zoom: 0
    property bool showsBarBackground: false
    property Component leading: null

    // The user moved the slider to `value`.
    signal zoomEdited(real value)

    readonly property real horizontalPadding: showsBarBackground ? 12 : 0
    readonly property real verticalPadding: showsBarBackground ? 8 : 0

    implicitWidth: row.implicitWidth + 2 * horizontalPadding
    implicitHeight: row.implicitHeight + 2 * verticalPadding

    Rectangle {
        anchors.fill: parent
        visible: root.showsBarBackground
        color: Theme.barMaterial
    }

    Row {
        id: row

        x: root.horizontalPadding
        y: root.verticalPadding
        width: root.width - 2 * root.horizontalPadding
        spacing: 10

        Loader {
            id: leadingLoader
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: root.leading
            active: root.leading !== null
            visible: active
        }

        SymbolIcon {
            objectName: "zoomOut"
            anchors.verticalCenter: parent.verticalCenter
            name: "minus.magnifyingglass"
            size: 15
            color: Theme.secondaryText
        }

        Slider {
            id: slider
            objectName: "zoomSlider"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(60, row.width - 2 * (15 + row.spacing)
                            - (leadingLoader.visible ? leadingLoader.width + row.spacing : 0))
            from: 0
            to: 1
            stepSize: 0
            value: root.zoom
            Accessible.name: "Thumbnail size"
            onMoved: root.zoomEdited(value)
        }

        SymbolIcon {
            objectName: "zoomIn"
            anchors.verticalCenter: parent.verticalCenter
            name: "plus.magnifyingglass"
            size: 15
            color: Theme.secondaryText
        }
    }
}
