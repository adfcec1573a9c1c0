import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// The card that makes a new album or folder: a "Recommended" title row,
// then the card's fields and buttons, on the control background.
Control {
    id: card

    property string title
    default property alias content: column.data
    // The width the card's fields have.
    readonly property real fieldWidth: availableWidth

    padding: 16

    background: Rectangle {
        radius: 16
        color: card.palette.base
    }

    implicitWidth: 320
    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    // Not the contentItem: the card's items are added to it from outside.
    Column {
        id: column
        x: card.leftPadding
        y: card.topPadding
        width: card.availableWidth
        spacing: 14

        Row {
            spacing: 12

            IconTile {
                symbol: "plus.rectangle.on.folder.fill"
                tint: Theme.accent
                anchors.verticalCenter: parent.verticalCenter
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Text {
                    objectName: "createCardTitle"
                    text: card.title
                    font: Theme.headline
                    color: Theme.primaryText
                }

                Text {
                    text: qsTr("Recommended")
                    font: Theme.caption
                    color: Theme.secondaryText
                }
            }
        }
    }
}
