import QtQuick
import QtQuick.Shapes
import Pelloquintar.Common

// The speech bubble of a What's-This label: its text in the caption style on
// a translucent bubble whose arrow, on `arrowEdge`, points at the control.
// It keeps its natural size, never wrapping or shrinking to fit the control.
Item {
    id: root

    property string text
    // The bubble's edge that carries the arrow: Qt.TopEdge or Qt.BottomEdge.
    property int arrowEdge: Qt.BottomEdge
    // The tip's place as a share of the bubble's width, 0 to 1.
    property real arrowX: 0.5

    readonly property real arrowHeight: 6
    readonly property bool arrowOnTop: arrowEdge === Qt.TopEdge

    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 12 + arrowHeight
    width: implicitWidth
    height: implicitHeight

    // A soft shadow 2 pixels below: black at 15 % in all, fading over about
    // 8 pixels from the outline. Strokes of growing width stand in for a
    // blur, which the software renderer cannot draw.
    Shape {
        y: 2
        width: root.width
        height: root.height

        ShapePath {
            fillColor: "#08000000"
            strokeColor: "#06000000"
            strokeWidth: 14
            joinStyle: ShapePath.RoundJoin
            PathSvg {
                path: bubble.outline
            }
        }
        ShapePath {
            fillColor: "#08000000"
            strokeColor: "#06000000"
            strokeWidth: 9
            joinStyle: ShapePath.RoundJoin
            PathSvg {
                path: bubble.outline
            }
        }
        ShapePath {
            fillColor: "#08000000"
            strokeColor: "#08000000"
            strokeWidth: 5
            joinStyle: ShapePath.RoundJoin
            PathSvg {
                path: bubble.outline
            }
        }
        ShapePath {
            fillColor: "#08000000"
            strokeColor: "#09000000"
            strokeWidth: 2
            joinStyle: ShapePath.RoundJoin
            PathSvg {
                path: bubble.outline
            }
        }
    }

    WhatsThisBubbleShape {
        id: bubble
        objectName: "bubble"
        anchors.fill: parent
        arrowEdge: root.arrowEdge
        arrowX: root.arrowX
        fillColor: Theme.regularMaterial
        strokeColor: Theme.withAlpha(Theme.primaryText, 0.1)
    }

    Text {
        id: label
        objectName: "text"
        x: 10
        y: 6 + (root.arrowOnTop ? root.arrowHeight : 0)
        text: root.text
        font: Theme.caption
        color: Theme.primaryText
        textFormat: Text.PlainText
    }
}
