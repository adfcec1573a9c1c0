import QtQuick
import Pelloquintar.Common

// The colours of a rail in the scheme the rail is drawn in, which need not
// be the window's: the review screen keeps its rails dark in a light window.
// The same greys and marks as the theme's for that scheme.
QtObject {
    property bool dark: Theme.dark

    readonly property color background: dark ? Theme.screenBackgroundDark : Theme.screenBackgroundLight
    readonly property color primaryText: dark ? Qt.rgba(1, 1, 1, 0.88) : Qt.rgba(0, 0, 0, 0.85)
    readonly property color secondaryText: dark ? Qt.rgba(1, 1, 1, 0.62) : Qt.rgba(0, 0, 0, 0.55)
    readonly property color tertiaryText: dark ? Qt.rgba(1, 1, 1, 0.36) : Qt.rgba(0, 0, 0, 0.3)
    readonly property color red: dark ? "#ff453a" : "#e5342a"
    readonly property color green: dark ? "#30d158" : "#28a745"
    readonly property color pink: dark ? "#ff375f" : "#f02a50"
    // Behind a thumbnail until its picture arrives.
    readonly property color placeholder: dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.08)
}
