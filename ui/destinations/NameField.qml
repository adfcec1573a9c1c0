import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Destinations

// The name of a new album or folder, bound to the sheet's name. Return does
// nothing here: only the buttons act.
TextField {
    id: field

    required property RejectDestinationSetupController controller

    font: Theme.body
    text: controller.newRelocateTitle
    selectByMouse: true
    leftPadding: 8
    rightPadding: 8
    onTextEdited: controller.newRelocateTitle = text

    Keys.onReturnPressed: event => event.accepted = true
    Keys.onEnterPressed: event => event.accepted = true

    // A rounded border that shows on the card in light and dark alike.
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 28
        radius: 5
        color: Theme.withAlpha(Theme.primaryText, Theme.dark ? 0.06 : 0.02)
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Theme.accent : Theme.withAlpha(Theme.primaryText, 0.25)
    }
}
