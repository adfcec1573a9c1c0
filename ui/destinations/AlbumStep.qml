import QtQuick
import Pelloquintar.Common
import Pelloquintar.Destinations

// The relocate step of the photo library: a new album by name, or one of
// the user's albums.
StepPage {
    id: step

    required property RejectDestinationSetupController controller

    footerText: qsTr("Default name: ") + controller.defaultRelocateTitle

    StepHeader {
        width: step.contentWidth
        title: qsTr("Which album?")
        subtitle: qsTr("Photos stay in your library. The album is just a quarantine folder.")
    }

    Column {
        width: step.contentWidth
        spacing: 12

        CreateCard {
            id: create
            width: parent.width
            title: qsTr("Create New Album")

            NameField {
                objectName: "nameField"
                width: create.fieldWidth
                controller: step.controller
                placeholderText: qsTr("Album name")
            }

            UseButton {
                objectName: "useThisAlbum"
                width: create.fieldWidth
                text: qsTr("Use This Album")
                enabled: step.controller.canUseThisAlbum
                onClicked: step.controller.albumStep.createNamedAlbum()
            }
        }

        DestinationCard {
            objectName: "existingAlbumsCard"
            width: parent.width
            symbol: "folder"
            tint: Theme.secondaryText
            text: qsTr("Choose Existing Album")
            detail: step.controller.albumStep.albumCountText
            enabled: step.controller.albumStep.existingAlbumsEnabled
            onClicked: step.controller.showExistingAlbums()
        }
    }

    ValidationText {
        id: message
        width: step.contentWidth
        text: step.controller.validationMessage
        onTextChanged: {
            if (message.text.length > 0)
                step.reveal(message)
        }
    }
}
