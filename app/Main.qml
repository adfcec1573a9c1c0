import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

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
}
