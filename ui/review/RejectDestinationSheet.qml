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
    property RejectDestinationSetupView setupView: null

    function syncSetupView() {
        const wanted = controller.destinationSetup
        if (setupView !== null && setupView.controller === wanted)
            return
        if (setupView !== null) {
            setupView.destroy()
            setupView = null
        }
        if (wanted === null)
            return
        setupView = setupViewComponent.createObject(root, {"controller": wanted})
        setupView.open()
    }

    Component.onCompleted: syncSetupView()

    Connections {
        target: root.controller
        function onDestSetupChanged() {
            root.syncSetupView()
        }
    }

    Component {
        id: setupViewComponent
        RejectDestinationSetupView {}
    }

    Dialog {
        id: emptySheet
        objectName: "emptySheet"

        readonly property bool wanted: root.controller.destinationSetupShown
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
