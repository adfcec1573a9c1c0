import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Destinations
import Pelloquintar.Review

// The reject-destination setup sheet of a compare screen, up while the
// controller asks for a destination: the setup view of the requested source
// (fresh for every request), which the controller closes when the view
// reports its choice or the user declines. When the source cannot be set up
// here, an empty sheet stands in; Escape or a click outside cancels it.
Item {
    id: root

    required property StackCompareController controller
    // The setup view on screen, or null.
    readonly property RejectDestinationSetupView setupView: setupLoader.view

    // The view sits in a holder the loader drops at once, its bindings
    // stopped, when the request ends: the request's controller is deleted
    // right after and the view never reads it again.

    function syncSetupView() {
        const wanted = root.controller ? root.controller.prompt.destinationSetup : null
        if (setupLoader.shown === wanted && (wanted === null || setupLoader.item !== null))
            return
        setupLoader.view = null
        setupLoader.sourceComponent = null
        setupLoader.shown = wanted
        if (wanted === null)
            return
        setupLoader.sourceComponent = setupHolderComponent
        if (root.setupView)
            root.setupView.open()
    }

    Component.onCompleted: syncSetupView()

    Connections {
        target: root.controller ? root.controller.prompt : null
        function onDestSetupChanged() {
            root.syncSetupView()
        }
    }

    Loader {
        id: setupLoader
        // The request's controller the loaded view shows, and that view.
        property RejectDestinationSetupController shown: null
        property RejectDestinationSetupView view: null
    }

    // Made by the loader in this document's context; qmllint cannot see
    // that without binding the component, which the Loader of Qt 6.4 then
    // refuses to make.
    // qmllint disable unqualified
    Component {
        id: setupHolderComponent
        Item {
            RejectDestinationSetupView {
                id: view
                controller: setupLoader.shown
                Component.onCompleted: setupLoader.view = view
            }
        }
    }
    // qmllint enable unqualified

    Dialog {
        id: emptySheet
        objectName: "emptySheet"

        readonly property bool wanted: (root.controller?.prompt.destinationSetupShown ?? false)
                                       && root.controller.prompt.destinationSetup === null

        anchors.centerIn: Overlay.overlay
        width: 320
        height: 160
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: AppScreenBackground {
            border.width: 1
            border.color: Theme.separator
        }

        onWantedChanged: wanted ? open() : close()
        Component.onCompleted: {
            if (wanted)
                open()
        }
        onClosed: {
            if (wanted)
                root.controller.prompt.destinationSetupCancelled()
        }
    }
}
