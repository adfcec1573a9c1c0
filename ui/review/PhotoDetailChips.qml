import QtQuick
import Pelloquintar.Common
import Pelloquintar.Review

// The focused photo's time and place, shown or folded into a clock that
// brings them back (either click flips the choice, which the next stack
// keeps), and the way out with the photo: "Edit" for a library photo,
// "Show in File Manager" for a folder photo.
Row {
    id: root

    required property CompareDetails details
    // The room the chips may take; the texts are cut to fit.
    property real availableWidth: 720

    readonly property bool hasDetails: details.detailLine.length > 0 || details.locationLine.length > 0

    spacing: 8

    Row {
        id: metadata
        objectName: "metadataChips"
        spacing: 8
        // Fades out before it leaves the row.
        visible: opacity > 0 && root.hasDetails
        opacity: root.details.metadataVisible ? 1 : 0

        Behavior on opacity {
            enabled: !Theme.reduceMotion
            NumberAnimation {
                duration: 150
                easing.type: Easing.InOutQuad
            }
        }

        InfoChip {
            objectName: "detailChip"
            visible: root.details.detailLine.length > 0
            text: root.details.detailLine
            maximumTextWidth: root.availableWidth * 0.45
            help: "Hide photo time and location"
            Accessible.name: root.details.detailAccessibleName
            Accessible.description: "Hides photo time and location"
            onClicked: root.details.toggleMetadata()
        }

        InfoChip {
            objectName: "locationChip"
            visible: root.details.locationLine.length > 0
            systemImage: "globe"
            text: root.details.locationLine
            maximumTextWidth: root.availableWidth * 0.3
            help: "Hide photo time and location"
            Accessible.name: root.details.locationAccessibleName
            Accessible.description: "Hides photo time and location"
            onClicked: root.details.toggleMetadata()
        }
    }

    InfoChip {
        objectName: "clockChip"
        visible: !root.details.metadataVisible && root.hasDetails
        systemImage: "clock"
        help: "Show photo time and location"
        Accessible.name: "Show photo time and location"
        onClicked: root.details.toggleMetadata()
    }

    PhotoActionCapsule {
        objectName: "editButton"
        visible: root.details.canEdit
        text: "Edit"
        systemImage: "slider.horizontal.3"
        help: "Edit this photo in your image editor"
        Accessible.name: "Edit photo"
        Accessible.description: "Opens this photo in your image editor for editing"
        onClicked: root.details.openInEditor()
    }

    PhotoActionCapsule {
        objectName: "revealButton"
        visible: root.details.canReveal
        text: "Show in File Manager"
        systemImage: "folder"
        help: "Reveal this photo's file in the file manager"
        Accessible.description: "Reveals this photo's file in the file manager"
        onClicked: root.details.revealInFileManager()
    }
}
