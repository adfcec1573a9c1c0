import QtQuick
import QtQuick.Shapes
import Pelloquintar.Common
import Pelloquintar.List

// The scan header's ring, 24 pixels: a faint full track, the arc of the
// model's fraction from the top clockwise in the ring's tint (growing or
// shrinking over 0.2 s), and in its middle the dots of an intent scan, the
// count of the background scan or the pause symbol.
Item {
    id: root

    required property ScanHeaderModel model

    readonly property real lineWidth: 2.5
    readonly property real radius: (width - lineWidth) / 2
    readonly property color tint: model.ringTint === ScanHeaderModel.Accent ? Theme.accent
                                  : model.ringTint === ScanHeaderModel.Orange ? Theme.withAlpha(Theme.orange, 0.9)
                                  : Theme.secondaryText
    // The drawn fraction, following the model's.
    property real shownFraction: model.fraction
    // Changes only when the arc comes or goes, not at every step of the
    // fraction's animation.
    readonly property bool hasArc: shownFraction > 0
    readonly property real sweep: 360 * Math.max(0, Math.min(1, shownFraction))

    implicitWidth: 24
    implicitHeight: 24

    Behavior on shownFraction {
        enabled: !Theme.reduceMotion
        NumberAnimation {
            duration: 200
            easing.type: Easing.InOutQuad
        }
    }

    Shape {
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            strokeColor: Theme.withAlpha(Theme.secondaryText, 0.25)
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: root.radius
                radiusY: root.radius
                startAngle: 0
                sweepAngle: 360
            }
        }

        ShapePath {
            objectName: "arc"
            strokeColor: root.hasArc ? root.tint : "transparent"
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: root.radius
                radiusY: root.radius
                // From the top, clockwise.
                startAngle: -90
                sweepAngle: root.sweep
            }
        }
    }

    SymbolIcon {
        objectName: "ellipsis"
        anchors.centerIn: parent
        visible: root.model.ringCentre === ScanHeaderModel.Ellipsis
        name: "ellipsis"
        size: 10
        color: Theme.accent
    }

    Text {
        objectName: "count"
        anchors.centerIn: parent
        width: root.width - 2 * root.lineWidth - 2
        visible: root.model.ringCentre === ScanHeaderModel.Count
        text: root.model.progressLabel
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 9
        font.weight: Font.DemiBold
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 6
        color: Theme.primaryText
        Accessible.ignored: true
    }

    SymbolIcon {
        objectName: "pause"
        anchors.centerIn: parent
        visible: root.model.ringCentre === ScanHeaderModel.Pause
        name: "pause.fill"
        size: 9
        color: Theme.secondaryText
    }
}
