pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Settings
import Pelloquintar.Stats
import Pelloquintar.App

// The one window of the application: the Help menu in its menu bar, the
// content view filling the rest, and the dialogs behind the folder chooser
// and the alert presenter. Ctrl+Q quits, as closing the window does: once
// the decisions are saved (QuitFlow).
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
        onActivated: window.quit()
    }

    // The window goes once the quit has saved what it must, or was told
    // not to wait.
    onClosing: close => {
        if (window.quitFlow !== null && !window.quitFlow.finished) {
            close.accepted = false
            window.quitFlow.requestQuit()
        }
    }

    function quit() {
        if (window.quitFlow !== null)
            window.quitFlow.requestQuit()
        else
            Qt.quit()
    }

    // While quitting waits for another Pelloquintar process.
    QuitWaitWindow {
        flow: window.quitFlow
        mainWindow: window
    }

    // While another Pelloquintar process holds the stored decisions.
    footer: StoreWaitBar {
        notice: window.storeWait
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
    StoreProblemDialog {
        alert: window.storeProblems
    }

    // The settings and statistics screens the list's toolbar presents, made
    // afresh for each showing; the composition root hands in their
    // controller and model.
    property SettingsController settings: null
    property StatsScreenModel statistics: null
    // The alerts of problems with the stored files.
    property StoreProblemAlert storeProblems: null
    // The line of a wait for another process's hold on the store.
    property StoreWaitNotice storeWait: null
    // The window's quit.
    property QuitFlow quitFlow: null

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
}
