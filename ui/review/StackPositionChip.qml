import QtQuick
import Pelloquintar.Common
import Pelloquintar.Review

// Where the stack stands: a stack symbol and one dot per undecided photo,
// the focused one larger and in the accent colour, or "3 of 20" once there
// are more than a dozen. The label of the header's position control, whose
// accessible name is the details' headerTitle.
Item {
    id: root

    required property CompareDetails details

    implicitWidth: row.implicitWidth + 20
    implicitHeight: Math.max(row.implicitHeight, 16) + 10

    Accessible.role: Accessible.StaticText
    Accessible.name: details.headerTitle

    CapsuleBackground {
        anchors.fill: parent
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "square.stack.3d.down.right"
            size: 13
            color: Theme.secondaryText
        }

        Row {
            objectName: "positionDots"
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            visible: root.details.positionShowsDots

            Repeater {
                model: root.details.positionShowsDots ? root.details.positionDots : []

                SymbolIcon {
                    required property var modelData
                    readonly property bool focusedDot: modelData.focused

                    objectName: focusedDot ? "focusedDot" : "dot"
                    anchors.verticalCenter: parent.verticalCenter
                    name: focusedDot ? "photo.fill" : "photo"
                    size: focusedDot ? 13 : 11
                    color: focusedDot ? Theme.accent : Theme.secondaryText
                }
            }
        }

        Text {
            objectName: "positionText"
            anchors.verticalCenter: parent.verticalCenter
            visible: !root.details.positionShowsDots
            text: root.details.positionText
            textFormat: Text.PlainText
            font: Theme.weighted(Theme.footnote, Font.Medium)
            color: Theme.primaryText
        }
    }
}
