import QtQuick
import Pelloquintar.Common
import Pelloquintar.Browser
import Pelloquintar.App

// The window's content: the library browser for the controller's model,
// with the group list's root level in its detail column. The
// model (and the browser window's controller over it) is made when this
// view first shows, by reading it, and lives as long as the window. The
// view applies no background: the screens in it apply their own.
Item {
    id: root

    required property ContentController controller
    // The application's statistics and settings screens, for the list's
    // toolbar: Components of a Popup or Dialog, or null.
    property Component statsScreen: null
    property Component settingsScreen: null

    // Reading it makes the model, once.
    readonly property QtObject model: controller ? controller.model : null
    readonly property BrowserWindowController browserWindow: controller ? controller.browserWindow : null
    readonly property RootList rootList: controller ? controller.rootList : null

    Loader {
        id: browser
        objectName: "libraryBrowser"
        anchors.fill: parent
        active: root.browserWindow !== null
        // Made by the Loader in this document's context, where root and
        // explainer are in scope; qmllint cannot see that without binding
        // the component, which the Loader of Qt 6.4 then refuses to make.
        // qmllint disable unqualified
        sourceComponent: LibraryBrowserView {
            controller: root.browserWindow
            explainerSheet: explainer
            rootList: rootLevel
        }
    }

    Component {
        id: rootLevel
        RootLevelView {
            rootList: root.rootList
            statsScreen: root.statsScreen
            settingsScreen: root.settingsScreen
            browsesFolder: root.browserWindow !== null && root.browserWindow.browsesFolder
        }
    }
    // qmllint enable unqualified

    // The help's explainer, which the browser window opens and closes.
    HelpExplainerSheet {
        id: explainer
        objectName: "explainer"
        // Worded for folders while a folder's photos are shown.
        pages: root.browserWindow && root.browserWindow.browsesFolder ? HelpCopy.folderExplainerPages
                                                                      : HelpCopy.explainerPages
        onClosed: page = 0
    }
}
