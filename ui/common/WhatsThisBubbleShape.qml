import QtQuick
import QtQuick.Shapes
import Pelloquintar.Common

// The outline of a What's-This callout over the item's whole size: a
// rounded rectangle with a 6-pixel arrow on its top or bottom edge
// (WhatsThisGeometry), filled and stroked. The stroke is centred on the
// outline.
Shape {
    id: root

    // Qt.TopEdge or Qt.BottomEdge.
    property int arrowEdge: Qt.BottomEdge
    // The tip's place as a share of the width, 0 to 1.
    property real arrowX: 0.5
    property real arrowWidth: 14
    property real cornerRadius: 9
    property color fillColor: "transparent"
    property color strokeColor: "transparent"
    property real strokeWidth: 1

    readonly property string outline: WhatsThisGeometry.bubblePath(Qt.rect(0, 0, width, height), arrowEdge, arrowX,
                                                                   arrowWidth, cornerRadius)

    ShapePath {
        fillColor: root.fillColor
        strokeColor: root.strokeColor
        strokeWidth: root.strokeWidth
        joinStyle: ShapePath.RoundJoin

        PathSvg {
            path: root.outline
        }
    }
}
