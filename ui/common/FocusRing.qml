import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// The keyboard focus ring of a button, in the accent colour a little
// outside its edge: shown while the button has the focus from the keyboard
// (Tab, or a dialog opening on its default button). Declared inside the
// button it rings:
//
//     Button {
//         id: cancel
//         FocusRing { button: cancel }
//     }
Rectangle {
    required property Button button

    anchors.fill: parent
    anchors.margins: -3
    radius: 7
    z: 1
    color: "transparent"
    border.width: Theme.focusRingWidth
    border.color: Theme.focusRing
    visible: button.visualFocus
}
