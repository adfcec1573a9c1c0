import QtQuick
import Pelloquintar.Common

// The footer bar of a step: one short note, centred on as many lines as it
// needs, on the bar material.
Rectangle {
    id: footer

    property alias text: label.text

    implicitHeight: label.implicitHeight + 2 * 14
    color: Theme.barMaterial

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.separator
    }

    Text {
        id: label
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        font: Theme.caption
        color: Theme.secondaryText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
}
