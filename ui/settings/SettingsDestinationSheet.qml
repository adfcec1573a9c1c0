import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Destinations
import Pelloquintar.Settings

// The reject-destination setup sheet of the settings screen, up while the
// controller holds a request: the setup view of the requested source (fresh
// for every request), which the controller closes when the view saves or
// the user declines. When the request names no source of the catalog, an
// empty sheet stands in; Escape or a click outside closes it.
Item {
    id: root

    required property SettingsController controller
    // The setup view on screen, or null.
    property RejectDestinationSetupView setupView: null

    function syncSetupView() {
        const wanted = controller.destinationSetup
        if (setupView !== null && setupView.controller === wanted)
            return
        if (setupView !== null) {
            setupView.close()
            setupView.destroy()
            setupView = null
        }
        if (wanted === null)
            return
        setupView = setupViewComponent.createObject(root, {"controller": wanted})
        setupView.open()
    }

    Component.onCompleted: syncSetupView()
    Component.onDestruction: {
        if (setupView !== null)
            setupView.close()
    }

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
        objectName: "emptyDestinationSheet"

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
