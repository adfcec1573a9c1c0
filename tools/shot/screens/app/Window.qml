import QtQuick
import QtQuick.Controls
import Pelloquintar.App

// The window as it opens; with `openHelpMenu`, its Help menu open, as after
// a click on "Help".
Main {
    id: window

    required property bool openHelpMenu

    Timer {
        interval: 0
        running: window.openHelpMenu
        onTriggered: ((window.menuBar as MenuBar).itemAt(0) as MenuBarItem).triggered()
    }
}
