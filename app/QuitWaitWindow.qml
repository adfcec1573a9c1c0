import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pelloquintar.Common
import Pelloquintar.App

// While the window quits and a save waits for another Pelloquintar process's
// hold on the stored decisions (QuitFlow): a small window of its own over the
// main one, which takes no input meanwhile, saying that Pelloquintar is
// saving and for whom it waits, with "Quit Now" to stop waiting.
Window {
    id: dialog
    objectName: "quitWaitWindow"

    // The window's; null until the composition root hands it in.
    property QuitFlow flow: null
    property Window mainWindow: null

    transientParent: mainWindow
    modality: Qt.WindowModal
    flags: Qt.Dialog
    title: qsTr("Quitting Pelloquintar")
    visible: flow !== null && flow.waiting
    width: 440
    height: column.implicitHeight + 40
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    x: mainWindow ? mainWindow.x + Math.round((mainWindow.width - width) / 2) : 0
    y: mainWindow ? mainWindow.y + Math.round((mainWindow.height - height) / 3) : 0
    color: Theme.screenBackground

    // Not closed while the quit waits: it would hide the way out. Once the
    // quit is let go, the application closes it with the rest.
    onClosing: close => {
        if (dialog.flow !== null && dialog.flow.waiting)
            close.accepted = false
    }

    // Its edge, where no window manager draws one.
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Theme.withAlpha(Theme.primaryText, 0.18)
    }

    Column {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
        spacing: 12

        Row {
            spacing: 10

            BusyIndicator {
                width: 22
                height: 22
                padding: 0
                running: dialog.visible
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                objectName: "quitWaitTitle"
                text: qsTr("Saving Your Review Decisions\u2026")
                font: Theme.headline
                color: Theme.primaryText
                anchors.verticalCenter: parent.verticalCenter
                Accessible.role: Accessible.TitleBar
            }
        }

        Text {
            objectName: "quitWaitText"
            width: parent.width
            text: dialog.flow ? dialog.flow.text : ""
            textFormat: Text.PlainText
            font: Theme.body
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }

        Item {
            width: parent.width
            height: quitNow.implicitHeight

            ProminentButton {
                id: quitNow
                objectName: "quitNowButton"
                anchors.right: parent.right
                text: qsTr("Quit Now")
                onClicked: dialog.flow.quitNow()
            }
        }
    }
}
