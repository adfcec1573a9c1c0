import QtQuick
import Pelloquintar.Common
import Pelloquintar.Settings

// The settings sheet as it opens over the window. As the application does,
// the sheet is made once the window (with its palette) exists, and opened.
Item {
    id: root

    required property SettingsController controller

    // A turn of the event loop after the window arrives.
    Timer {
        interval: 0
        running: root.Window.window !== null
        onTriggered: {
            const sheet = sheetComponent.createObject(root, {controller: root.controller}) as AppSettingsSheet
            sheet.open()
        }
    }

    AppScreenBackground {
        anchors.fill: parent
    }

    Component {
        id: sheetComponent
        AppSettingsSheet {}
    }
}
