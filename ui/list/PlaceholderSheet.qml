import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// A titled sheet for a screen the application has not handed in: its title
// and "Done". Escape closes it too.
Dialog {
    id: sheet

    readonly property Item room: Overlay.overlay

    anchors.centerIn: room
    width: 360
    height: 200
    modal: true
    closePolicy: Popup.CloseOnEscape

    Overlay.modal: Rectangle {
        color: Theme.withAlpha("black", Theme.dark ? 0.45 : 0.25)
    }

    background: Rectangle {
        color: Theme.screenBackground
        border.width: 1
        border.color: Theme.withAlpha(Theme.primaryText, 0.18)
        radius: 6
    }

    header: Text {
        objectName: "title"
        text: sheet.title
        font: Theme.headline
        color: Theme.primaryText
        padding: 16
    }

    contentItem: Item {}

    footer: Item {
        implicitHeight: done.implicitHeight + 24

        ProminentButton {
            id: done
            objectName: "done"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Done"
            onClicked: sheet.close()
        }
    }
}
