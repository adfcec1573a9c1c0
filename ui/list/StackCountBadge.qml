pragma ComponentBehavior: Bound
import QtQuick
import Pelloquintar.Common

// The capsule on a stack's cover: up to three overlapping mini thumbnails
// of the stack's other photos (or a symbol when there are none) and how
// many photos the stack holds. Read aloud as "Duplicate stack of N photos".
// On a cover too small for the minis, the symbol stands in for them.
Rectangle {
    id: root

    required property int count
    property var miniUris: []
    property string systemImage: "square.stack"
    // The widest the capsule may be (the cover's width less its margins);
    // negative: as wide as its minis make it.
    property real availableWidth: -1

    // Each mini after the first adds 7 points (they overlap by 5).
    readonly property int fittingMinis: availableWidth < 0 ? 3
                                        : Math.floor((availableWidth - 12 - 3 - countText.implicitWidth - 12) / 7) + 1
    readonly property int shownMinis: Math.max(0, Math.min(3, miniUris.length, fittingMinis))

    implicitWidth: row.implicitWidth + 12
    implicitHeight: row.implicitHeight + 6
    radius: height / 2
    color: Theme.thinMaterial
    border.width: 0.5
    border.color: Theme.withAlpha(Theme.dark ? "white" : "black", 0.12)

    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Duplicate stack of %1 photos").arg(count)

    // The shadow: black at 0.25, half a point down.
    Rectangle {
        z: -1
        x: 0
        y: 0.5
        width: root.width
        height: root.height
        radius: root.radius
        color: Qt.rgba(0, 0, 0, 0.25)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 3

        SymbolIcon {
            objectName: "badgeSymbol"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.shownMinis === 0
            name: root.systemImage
            size: 10
            color: Theme.primaryText
        }

        Row {
            objectName: "minis"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.shownMinis > 0
            spacing: -5

            Repeater {
                model: root.miniUris.slice(0, root.shownMinis)

                ListThumbnail {
                    required property string modelData
                    objectName: "mini"
                    width: 12
                    height: 12
                    uri: modelData
                    pixelSize: 36
                    radius: 2.5
                    borderColor: Qt.rgba(1, 1, 1, 0.7)
                    borderWidth: 0.5
                }
            }
        }

        Text {
            id: countText
            objectName: "badgeCount"
            anchors.verticalCenter: parent.verticalCenter
            text: root.count
            font: Theme.weighted(Theme.caption2, Font.DemiBold)
            color: Theme.primaryText
            Accessible.ignored: true
        }
    }
}
