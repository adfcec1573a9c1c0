import QtQuick
import Pelloquintar.Common

// The What's-This label of a control: declared inside the control, it shows
// a callout saying what the control does while `active` (the screen's
// WhatsThisScope copy) is true, and nothing otherwise.
//
//     Button {
//         text: qsTr("Keep")
//         WhatsThisLabel {
//             text: qsTr("Keep this photo")
//             edge: Qt.BottomEdge
//             anchor: Qt.AlignLeading
//             active: whatsThis.active
//         }
//     }
//
// The callout sits outside the control, its arrow tip 3 pixels from the
// control's top (`edge` Qt.TopEdge) or bottom (Qt.BottomEdge) edge, and
// lines up with the control's leading edge, centre or trailing edge as
// `anchor` says (Qt.AlignLeading, Qt.AlignHCenter, Qt.AlignTrailing), its
// arrow at 15 %, 50 % or 85 % of its width. It never changes the control's
// layout, never takes a click (clicks reach what lies under it) and is
// hidden from accessibility. While active the control is raised (z 1) so
// that its callout is drawn above its neighbours. It fades in and out over
// 0.18 s unless the desktop asks for less motion.
Item {
    id: root

    property string text
    property int edge: Qt.TopEdge
    property int anchor: Qt.AlignHCenter
    property bool active: false

    readonly property Item control: parent
    readonly property real gap: 3

    x: !control ? 0
       : anchor === Qt.AlignLeading ? 0
       : anchor === Qt.AlignTrailing ? control.width - width
       : (control.width - width) / 2
    y: !control ? 0 : edge === Qt.BottomEdge ? control.height + gap : -height - gap
    width: callout.item ? (callout.item as Item).width : 0
    height: callout.item ? (callout.item as Item).height : 0

    opacity: active ? 1 : 0
    visible: opacity > 0
    Accessible.ignored: true

    Behavior on opacity {
        enabled: !Theme.reduceMotion
        NumberAnimation {
            duration: 180
            easing.type: Easing.OutCubic
        }
    }

    Binding {
        target: root.control
        property: "z"
        value: 1
        when: root.active && root.control !== null
    }

    // Made while the label shows: a screen carries many labels and the
    // mode is seldom on, so the bubbles stay out of its first frame.
    Loader {
        id: callout
        active: root.active || root.visible
        // qmllint disable unqualified
        sourceComponent: WhatsThisCallout {
            objectName: "callout"
            text: root.text
            arrowEdge: root.edge === Qt.BottomEdge ? Qt.TopEdge : Qt.BottomEdge
            arrowX: root.anchor === Qt.AlignLeading ? 0.15 : root.anchor === Qt.AlignTrailing ? 0.85 : 0.5
        }
        // qmllint enable unqualified
    }
}
