import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Settings
import Pelloquintar.Stats
import Pelloquintar.App

// The one window of the application: the Help menu in its menu bar, the
// content view filling the rest, and the dialogs behind the folder chooser
// and the alert presenter. Ctrl+Q quits.
ApplicationWindow {
    id: window

    // The window's content: its browser model and lifecycle.
    required property ContentController content

    width: 1100
    height: 720
    visible: true
    title: "Pelloquintar"

    background: AppScreenBackground {}

    // Help: exactly the two commands of the first-run help, without keys.
    menuBar: MenuBar {
        objectName: "menuBar"

        Menu {
            objectName: "helpMenu"
            title: qsTr("Help")

            Action {
                objectName: "helpExplainerAction"
                text: qsTr("Pelloquintar Help")
                onTriggered: AppCommands.openHelpExplainer()
            }
            Action {
                objectName: "whatsThisAction"
                text: qsTr("What's This?")
                onTriggered: AppCommands.toggleWhatsThisMode()
            }
        }
    }

    // The desktop's standard Quit key.
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }

    ContentView {
        objectName: "contentView"
        anchors.fill: parent
        controller: window.content
        statsScreen: window.statistics !== null ? statsScreenComponent : null
        settingsScreen: window.settings !== null ? settingsScreenComponent : null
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

    // The same screens as the list's toolbar presents them: made afresh for
    // each showing.
    Component {
        id: settingsScreenComponent
        AppSettingsSheet {
            controller: window.settings
        }
    }
    Component {
        id: statsScreenComponent
        CleanupStatsSheet {
            model: window.statistics
        }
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
