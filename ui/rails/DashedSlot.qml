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

            // One path element: a slot is made four times on every empty
            // rail.
            PathSvg {
                path: {
                    const i = outline.inset, r = outline.r, x1 = outline.maxX, y1 = outline.maxY
                    const arc = (x, y) => " A " + r + " " + r + " 0 0 1 " + x + " " + y
                    return "M " + (i + r) + " " + i + " L " + (x1 - r) + " " + i + arc(x1, i + r)
                            + " L " + x1 + " " + (y1 - r) + arc(x1 - r, y1)
                            + " L " + (i + r) + " " + y1 + arc(i, y1 - r)
                            + " L " + i + " " + (i + r) + arc(i + r, i)
                }
            }
        }
    }

    SymbolIcon {
        anchors.centerIn: parent
        name: "square.dashed"
        size: 16
        color: root.symbolColor
    }
}
