import QtQuick
import Pelloquintar.Common
import Pelloquintar.Review

// What the centre shows while a finished stack waits to move on: a green
// check, "All photos decided" and the controller's caption (the destination
// still to choose, the next stack opening, the return to the group, or how to
// go back). Drawn for the compare screen's dark stage; read out as one
// element.
Column {
    id: root

    required property StackCompareController controller

    spacing: 10
    Accessible.role: Accessible.StaticText
    Accessible.name: title.text + ". " + caption.text

    SymbolIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: "checkmark.circle.fill"
        size: 44
        color: "white"
        secondaryColor: Theme.green
    }

    Text {
        id: title
        objectName: "statusTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        text: "All photos decided"
        textFormat: Text.PlainText
        font: Theme.headline
        color: "white"
        Accessible.ignored: true
    }

    Text {
        id: caption
        objectName: "statusCaption"
        width: root.width
        leftPadding: 24
        rightPadding: 24
        text: root.controller.center.decisionStatusCaption
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        font: Theme.subheadline
        color: Qt.rgba(235 / 255, 235 / 255, 245 / 255, 0.6)
        Accessible.ignored: true
    }
}
