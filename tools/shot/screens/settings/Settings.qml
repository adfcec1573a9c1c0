import QtQuick
import Pelloquintar.Settings

// The settings screen at the size it is given.
Item {
    id: root

    required property SettingsController controller

    AppSettingsView {
        anchors.fill: parent
        controller: root.controller
    }
}
