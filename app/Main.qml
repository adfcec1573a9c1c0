import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.App

// The one window of the application: the Help menu in its menu bar, the
// content view filling the rest, and the dialogs behind the folder chooser
// and the alert presenter. The standard Quit key (Ctrl+Q) quits.
ApplicationWindow {
    id: window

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

    Shortcut {
        sequences: [StandardKey.Quit]
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }

    UnavailableStateView {
        anchors.fill: parent
        title: "Pelloquintar"
        systemImage: "photo.on.rectangle.angled"
        description: qsTr("The photo browser is not built yet. Meanwhile pelloquintar-cli scans a folder and shows its stacks.")
    }

    FolderChooserDialog {}
    AlertDialog {}
}
