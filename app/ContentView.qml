import QtQuick
import Pelloquintar.Common
import Pelloquintar.App

// The window's content: the library browser for the controller's model. The
// model is made when this view first shows, by reading it, and lives as
// long as the window. The view applies no background: the screens in it
// apply their own.
Item {
    id: root

    required property ContentController controller

    // The stand-in's explainer sheet.
    readonly property alias explainer: explainer

    // Reading it makes the model, once.
    readonly property QtObject model: controller ? controller.model : null

    // Stands in for LibraryBrowserView (the browser window's sidebar, group
    // list, access prompt and first-run explainer) until it exists. Of the
    // explainer it keeps only the Help menu's request, and records nothing.
    UnavailableStateView {
        objectName: "libraryBrowserViewPlaceholder"
        anchors.fill: parent
        title: "Pelloquintar"
        systemImage: "photo.on.rectangle.angled"
        description: qsTr("The photo browser is not built yet. Meanwhile pelloquintar-cli scans a folder and shows its stacks.")
    }

    Connections {
        target: Notifications
        function onPosted(name: string) {
            if (name === "FirstRunHelpOpenExplainer")
                explainer.open()
        }
    }

    HelpExplainerSheet {
        id: explainer
        objectName: "explainer"
        pages: HelpCopy.explainerPages
        onFinished: explainer.close()
        onClosed: explainer.page = 0
    }
}
