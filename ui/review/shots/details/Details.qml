import QtQuick
import Pelloquintar.Common
import Pelloquintar.Review

// The focused photo on the black stage with the position chip above it and
// its details and actions below, roughly where the compare screen puts them.
Item {
    id: root

    required property CompareDetails details
    required property string picture

    Rectangle {
        anchors.fill: parent
        color: Theme.stageBackground
    }

    Image {
        anchors.fill: parent
        anchors.topMargin: 56
        anchors.bottomMargin: 64
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        source: root.picture
        fillMode: Image.PreserveAspectFit
        asynchronous: true
    }

    StackPositionChip {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 14
        details: root.details
    }

    PhotoDetailChips {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
        details: root.details
        availableWidth: root.width - 48
    }
}
