pragma ComponentBehavior: Bound
import QtQuick
import Pelloquintar.Common

// The small activity spinner of the list: eight spokes fading round a
// circle, turning while `running` (still when the desktop asks for less
// motion). Unlike the controls' busy indicator it is drawn at once, with
// no fade-in, so that a still picture shows it too.
Item {
    id: root

    property bool running: true
    property color color: Theme.secondaryText
    // The animator turns on the render thread, which draws a frame for every
    // step: whoever shows the spinner keeps `running` to while it is seen.
    readonly property bool spinning: animator.running

    implicitWidth: 16
    implicitHeight: 16
    Accessible.role: Accessible.Animation

    Item {
        id: spokes
        anchors.fill: parent

        Repeater {
            model: 8

            Rectangle {
                id: spoke
                required property int index
                x: (spokes.width - width) / 2
                y: 0
                width: Math.max(1.5, spokes.width / 8)
                height: spokes.height * 0.3
                radius: width / 2
                color: root.color
                opacity: 0.25 + 0.75 * spoke.index / 7
                transform: Rotation {
                    origin.x: spoke.width / 2
                    origin.y: spokes.height / 2
                    angle: spoke.index * 45
                }
            }
        }

        RotationAnimator on rotation {
            id: animator
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: root.running && root.visible && !Theme.reduceMotion
        }
    }
}
