import QtQuick
import Pelloquintar.Common
import Pelloquintar.List

// The root level with its "View Options" popover open.
Item {
    id: root

    required property ListOptions options

    Rectangle {
        anchors.fill: parent
        color: Theme.screenBackground
    }

    LevelTop {
        id: top
        width: parent.width
        options: root.options
    }

    // A turn of the event loop after the window arrives: a click on the button.
    Timer {
        interval: 0
        running: root.Window.window !== null
        onTriggered: top.toolbar.viewOptions.openPanel()
    }
}
