import QtQuick
import QtQuick.Controls
import Pelloquintar.Review

// The reject-destination setup sheet of a compare screen: a modal dialog,
// up while the controller asks for a destination. Saving or cancelling the
// setup closes it through the controller; Escape and a click outside
// cancel it, also when there is nothing to set up (no such source).
Dialog {
    id: root

    required property StackCompareController controller

    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    padding: 0

    // The setup view of the requested source.
    contentItem: Loader {
        objectName: "setupViewSlot"
    }

    function sync() {
        if (controller.destinationSetupShown)
            open()
        else
            close()
    }

    Component.onCompleted: sync()
    onClosed: {
        if (controller.destinationSetupShown)
            controller.destinationSetupCancelled()
    }

    Connections {
        target: root.controller
        function onDestSetupChanged() {
            root.sync()
        }
    }
}
