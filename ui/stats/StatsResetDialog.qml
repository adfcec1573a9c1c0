import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// The confirmation of "Reset Stats…", open from the start: "Reset Stats"
// says confirmed; however it closes, it then says dismissed. Return presses
// "Cancel" unless the user moved the focus to "Reset Stats".
Dialog {
    id: dialog
    objectName: "resetDialog"

    signal confirmed
    signal dismissed

    // The window's overlay.
    readonly property Item room: Overlay.overlay

    anchors.centerIn: room
    width: Math.max(280, Math.min(420, room ? room.width - 32 : 420))
    padding: 16
    modal: true
    title: "Reset cleanup stats?"

    Component.onCompleted: dialog.open()

    DialogKeys {
        defaultButton: cancelButton
    }
    onClosed: dialog.dismissed()

    contentItem: Text {
        text: "This clears your personal totals on this device and mints a new anonymous id. It does not restore photos."
        textFormat: Text.PlainText
        font: Theme.body
        color: Theme.primaryText
        wrapMode: Text.Wrap
    }

    header: Text {
        objectName: "resetTitle"
        leftPadding: dialog.leftPadding
        rightPadding: dialog.rightPadding
        topPadding: dialog.topPadding
        text: dialog.title
        textFormat: Text.PlainText
        font: Theme.headline
        color: Theme.primaryText
        elide: Text.ElideRight
    }

    // The way out on the left, the reset on the right.
    footer: Item {
        implicitHeight: buttons.implicitHeight + dialog.bottomPadding + 6

        Row {
            id: buttons

            anchors.right: parent.right
            anchors.rightMargin: dialog.rightPadding
            anchors.top: parent.top
            anchors.topMargin: 6
            spacing: 8

            Button {
                id: cancelButton
                objectName: "cancelResetButton"
                text: "Cancel"
                onClicked: dialog.close()

                FocusRing {
                    button: cancelButton
                }
            }
            Button {
                id: resetButton
                objectName: "confirmResetButton"
                text: "Reset Stats"
                palette.buttonText: Theme.red
                onClicked: {
                    dialog.confirmed()
                    dialog.close()
                }

                FocusRing {
                    button: resetButton
                }
            }
        }
    }
}
