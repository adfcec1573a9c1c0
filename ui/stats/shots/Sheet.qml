import QtQuick
import Pelloquintar.Common
import Pelloquintar.Stats

// The statistics sheet as it opens over the window. As the application does,
// the sheet is made once the window (with its palette) exists, and opened.
Item {
    id: root

    required property StatsScreenModel model

    property bool ready: false
    readonly property bool inWindow: Window.window !== null
    onInWindowChanged: {
        if (inWindow)
            Qt.callLater(() => root.ready = true)
    }

    AppScreenBackground {
        anchors.fill: parent
    }

    Loader {
        active: root.ready
        sourceComponent: sheetComponent
        onLoaded: (item as CleanupStatsSheet).open()
    }

    Component {
        id: sheetComponent
        CleanupStatsSheet {
            model: root.model
        }
    }
}
