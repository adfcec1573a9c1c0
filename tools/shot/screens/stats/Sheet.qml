import QtQuick
import Pelloquintar.Common
import Pelloquintar.Stats

// The statistics sheet as it opens over the window. As the application does,
// the sheet is made once the window (with its palette) exists, and opened.
Item {
    id: root

    required property StatsScreenModel model

    // A turn of the event loop after the window arrives.
    Timer {
        interval: 0
        running: root.Window.window !== null
        onTriggered: {
            const sheet = sheetComponent.createObject(root, {model: root.model}) as CleanupStatsSheet
            sheet.open()
        }
    }

    AppScreenBackground {
        anchors.fill: parent
    }

    Component {
        id: sheetComponent
        CleanupStatsSheet {}
    }
}
