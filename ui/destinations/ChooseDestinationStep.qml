import QtQuick
import Pelloquintar.Common
import Pelloquintar.Destinations

// The first step: the recoverable delete or putting the photos aside.
StepPage {
    id: step

    required property RejectDestinationSetupController controller

    footerText: qsTr("Nothing is moved until you commit from Rejected.")

    StepHeader {
        width: step.contentWidth
        title: qsTr("Where should rejects go?")
        subtitle: qsTr("Pick once. Change anytime in Settings.")
    }

    Column {
        width: step.contentWidth
        spacing: 12

        DestinationCard {
            objectName: "recoverableDeleteCard"
            width: parent.width
            symbol: "trash.fill"
            tint: Theme.red
            text: step.controller.recoverableDeleteCardTitle
            detail: step.controller.recoverableDeleteCardDetail
            onClicked: step.controller.chooseRecoverableDelete()
        }

        DestinationCard {
            objectName: "relocateCard"
            width: parent.width
            symbol: step.controller.relocateCardSymbol
            tint: Theme.accent
            text: step.controller.relocateCardTitle
            detail: step.controller.relocateCardDetail
            onClicked: step.controller.beginRelocate()
        }
    }
}
