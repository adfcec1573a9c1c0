import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Browser

// The library browser filling a window of its own (so that its dialogs have
// one to open in), over a fixture's controller.
ApplicationWindow {
    id: screen

    required property BrowserWindowController controller

    color: Theme.screenBackground

    LibraryBrowserView {
        anchors.fill: parent
        controller: screen.controller
    }
}
