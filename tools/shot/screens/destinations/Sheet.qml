import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Destinations

// The setup sheet open over an empty window, on the step its controller
// is at. A window of its own, so that the sheet has one to open in.
ApplicationWindow {
    id: screen

    required property RejectDestinationSetupController controller

    color: Theme.screenBackground

    onVisibleChanged: if (visible) sheet.open()

    RejectDestinationSetupView {
        id: sheet
        controller: screen.controller
    }
}
