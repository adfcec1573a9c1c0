pragma ComponentBehavior: Bound

import QtQuick
import Pelloquintar.Common
import Pelloquintar.Browser
import Pelloquintar.App

// The window's content: the library browser for the controller's model. The
// model (and the browser window's controller over it) is made when this
// view first shows, by reading it, and lives as long as the window. The
// view applies no background: the screens in it apply their own.
Item {
    id: root

    required property ContentController controller

    // Reading it makes the model, once.
    readonly property QtObject model: controller ? controller.model : null
    readonly property BrowserWindowController browserWindow: controller ? controller.browserWindow : null

    Loader {
        id: browser
        objectName: "libraryBrowser"
        anchors.fill: parent
        active: root.browserWindow !== null
        sourceComponent: LibraryBrowserView {
            controller: root.browserWindow
            explainer: explainerComponent
        }
    }

    // The help's explainer, which the browser window opens and closes.
    Component {
        id: explainerComponent
        HelpExplainerSheet {
            objectName: "explainer"
            pages: HelpCopy.explainerPages
            onClosed: page = 0
        }
    }
}
