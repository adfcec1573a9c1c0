import QtQuick
import QtQuick.Shapes
import Pelloquintar.Common

// An empty place on a rail: a dashed rounded square (4 on, 3 off, 1.5 wide,
// drawn inside its edge) with the dashed-square symbol in its centre.
Item {
    id: root

    property color lineColor: Theme.secondaryText
    property color symbolColor: Theme.tertiaryText
    property real radius: 6

    readonly property real lineWidth: 1.5

    implicitWidth: 48
    implicitHeight: 48

    Shape {
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            id: outline

            // The line lies inside the square.
            readonly property real inset: root.lineWidth / 2
            readonly property real r: root.radius - inset
            readonly property real maxX: root.width - inset
            readonly property real maxY: root.height - inset

            strokeColor: Qt.rgba(root.lineColor.r, root.lineColor.g, root.lineColor.b, root.lineColor.a * 0.45)
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            strokeStyle: ShapePath.DashLine
            // In units of the line width.
            dashPattern: [4 / root.lineWidth, 3 / root.lineWidth]

            startX: outline.inset + outline.r
            startY: outline.inset
            PathLine { x: outline.maxX - outline.r; y: outline.inset }
            PathArc { x: outline.maxX; y: outline.inset + outline.r; radiusX: outline.r; radiusY: outline.r }
            PathLine { x: outline.maxX; y: outline.maxY - outline.r }
            PathArc { x: outline.maxX - outline.r; y: outline.maxY; radiusX: outline.r; radiusY: outline.r }
            PathLine { x: outline.inset + outline.r; y: outline.maxY }
            PathArc { x: outline.inset; y: outline.maxY - outline.r; radiusX: outline.r; radiusY: outline.r }
            PathLine { x: outline.inset; y: outline.inset + outline.r }
            PathArc { x: outline.inset + outline.r; y: outline.inset; radiusX: outline.r; radiusY: outline.r }
        }
    }

    SymbolIcon {
        anchors.centerIn: parent
        name: "square.dashed"
        size: 16
        color: root.symbolColor
    }
}
