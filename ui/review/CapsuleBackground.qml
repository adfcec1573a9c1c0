import QtQuick
import Pelloquintar.Common

// The capsule behind the compare screen's chips and photo actions. They sit
// over the black stage or the photo, and the software scene graph cannot
// blur what lies under a material, so the capsule is nearly opaque: a pale
// one in light mode, a raised grey one in dark mode, a little stronger while
// hovered or pressed when it is a control.
Rectangle {
    property bool hovered: false
    property bool pressed: false
    property bool focusRing: false

    readonly property real strength: pressed ? 0.16 : hovered ? 0.08 : 0

    radius: height / 2
    color: Theme.dark ? Qt.rgba(0.23 + strength, 0.23 + strength, 0.25 + strength, 0.85)
                      : Qt.rgba(0.98 - strength, 0.98 - strength, 0.99 - strength, 0.92)
    border.width: focusRing ? 2 : 1
    border.color: focusRing ? Theme.accent : Theme.dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.12)
}
