import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Settings
import Pelloquintar.Stats

// The one window of the application. The library browser takes its place
// once it exists; until then it says so.
ApplicationWindow {
    id: window

    width: 1100
    height: 720
    visible: true
    title: "Pelloquintar"

    background: AppScreenBackground {}

    UnavailableStateView {
        anchors.fill: parent
        title: "Pelloquintar"
        systemImage: "photo.on.rectangle.angled"
        description: qsTr("The photo browser is not built yet. Meanwhile pelloquintar-cli scans a folder and shows its stacks.")
    }

    FolderChooserDialog {}
    AlertDialog {}

    // The settings and statistics screens, as sheets over the window: the
    // composition root hands in their controller and model; each sheet is
    // made the first time it is shown.
    property SettingsController settings: null
    property StatsScreenModel statistics: null
    property AppSettingsSheet settingsSheet: null
    property CleanupStatsSheet statisticsSheet: null

    function showSettings() {
        if (window.settings === null)
            return
        if (window.settingsSheet === null)
            window.settingsSheet = settingsSheetComponent.createObject(window.contentItem, {controller: window.settings})
        window.settingsSheet.open()
    }

    function showStatistics() {
        if (window.statistics === null)
            return
        if (window.statisticsSheet === null)
            window.statisticsSheet = statisticsSheetComponent.createObject(window.contentItem, {model: window.statistics})
        window.statisticsSheet.open()
    }

    Component {
        id: settingsSheetComponent
        AppSettingsSheet {}
    }
    Component {
        id: statisticsSheetComponent
        CleanupStatsSheet {}
    }
}
