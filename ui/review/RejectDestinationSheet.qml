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
    readonly property RejectDestinationSetupView setupView: setupLoader.item ? setupLoader.item.view : null

    // The view sits in a holder the loader drops at once, its bindings
    // stopped, when the request ends: the request's controller is deleted
    // right after and the view never reads it again.
    component SetupHolder: Item {
        readonly property alias view: view
        RejectDestinationSetupView {
            id: view
            controller: setupLoader.shown
        }
    }

    function syncSetupView() {
        const wanted = root.controller ? root.controller.destinationSetup : null
        if (setupLoader.shown === wanted && (wanted === null || setupLoader.item !== null))
            return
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
        target: root.controller
        function onDestSetupChanged() {
            root.syncSetupView()
        }
    }

    Loader {
        id: setupLoader
        // The request's controller the loaded view shows.
        property RejectDestinationSetupController shown: null
    }

    Component {
        id: setupHolderComponent
        SetupHolder {}
    }

    Dialog {
        id: emptySheet
        objectName: "emptySheet"

        readonly property bool wanted: (root.controller?.destinationSetupShown ?? false)
                                       && root.controller.destinationSetup === null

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
                root.controller.destinationSetupCancelled()
        }
    }
}
