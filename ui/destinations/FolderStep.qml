import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelloquintar.Common
import Pelloquintar.Destinations

// The relocate step of the folder source: a new folder by name in a chosen
// location, or a folder the user already has.
StepPage {
    id: step

    required property RejectDestinationSetupController controller

    footerText: qsTr("Default name: ") + controller.defaultRelocateTitle

    StepHeader {
        width: step.contentWidth
        title: qsTr("Which folder?")
        subtitle: qsTr("Files are moved here and keep their folder names (Italy/DCIM/IMG_1234.JPG), so camera filenames don’t pile up in one flat folder.")
    }

    Column {
        width: step.contentWidth
        spacing: 12

        CreateCard {
            id: create
            width: parent.width
            title: qsTr("Create New Folder")

            NameField {
                objectName: "nameField"
                width: create.fieldWidth
                controller: step.controller
                placeholderText: qsTr("Folder name")
            }

            Button {
                id: location
                objectName: "locationButton"
                width: create.fieldWidth
                text: step.controller.folderStep.locationButtonText
                font: Theme.body
                onClicked: step.controller.folderStep.chooseParentFolder()
                Accessible.name: text

                contentItem: RowLayout {
                    spacing: 6

                    SymbolIcon {
                        name: "folder"
                        size: 15
                        color: location.palette.buttonText
                        Layout.alignment: Qt.AlignVCenter
                    }

                    Text {
                        objectName: "locationText"
                        Layout.fillWidth: true
                        text: location.text
                        font: location.font
                        color: location.palette.buttonText
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }

            UseButton {
                objectName: "useThisFolder"
                width: create.fieldWidth
                text: qsTr("Use This Folder")
                enabled: step.controller.folderStep.canUseThisFolder
                onClicked: step.controller.folderStep.createNamedFolder()
            }
        }

        DestinationCard {
            objectName: "existingFolderCard"
            width: parent.width
            symbol: "folder"
            tint: Theme.secondaryText
            text: qsTr("Choose Existing Folder")
            detail: qsTr("Move rejects into a folder you already have.")
            onClicked: step.controller.folderStep.chooseExistingFolder()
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
