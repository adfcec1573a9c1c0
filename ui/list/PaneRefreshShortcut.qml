import QtQuick
import Pelloquintar.List

// The root level's reload of the library on F5 or Ctrl+R, in place of
// pulling the list down to refresh: the level's LevelRefresh reloads the
// albums, folders and photos, one reload at a time. Off below the root and
// while a row is pushed.
Item {
    id: root

    property LevelRefresh refresh: null
    property bool active: true

    Shortcut {
        objectName: "refreshShortcut"
        sequences: ["F5", "Ctrl+R"]
        context: Qt.WindowShortcut
        enabled: root.active && root.refresh !== null
        onActivated: root.refresh.paneRefresh()
    }
}
