pragma ComponentBehavior: Bound

import QtQuick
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

    // The bubble and its shadow, drawn in one layer that the GPU
    // multisamples, so that the outline is smooth there as well (the
    // software renderer smooths it by itself). The layer reaches past the
    // bubble to hold the shadow.
    Item {
        id: drawing

        readonly property real margin: 10

        x: -margin
        y: -margin
        width: root.width + 2 * margin
        height: root.height + 2 * margin
        layer.enabled: root.visible && GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4

        // A soft shadow 2 pixels below: the outline grown by 1, 3, 5 and 7
        // pixels, each faintly filled, adds up to black at about 12 % that
        // fades out over 8 pixels (the software renderer cannot blur).
        Repeater {
            model: [7, 5, 3, 1]

            WhatsThisBubbleShape {
                required property int modelData

                x: drawing.margin - modelData
                y: drawing.margin - modelData + 2
                width: root.width + 2 * modelData
                height: root.height + 2 * modelData
                arrowEdge: root.arrowEdge
                arrowX: (root.arrowX * root.width + modelData) / width
                arrowWidth: 14 + modelData
                cornerRadius: 9 + modelData
                fillColor: "#08000000"
            }
        }

        WhatsThisBubbleShape {
            id: bubble
            objectName: "bubble"
            x: drawing.margin
            y: drawing.margin
            width: root.width
            height: root.height
            arrowEdge: root.arrowEdge
            arrowX: root.arrowX
            fillColor: Theme.regularMaterial
            strokeColor: Theme.withAlpha(Theme.primaryText, 0.1)
        }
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
