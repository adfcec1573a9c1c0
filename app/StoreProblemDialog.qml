import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.App

// The alert of a problem with the stored files (StoreProblemAlert): its
// title, what happened, the files and reasons behind "Show Details", and
// the buttons: "Not Now" for a problem that waits for the user's go-ahead,
// and the one that acknowledges, named for what it acknowledges. Escape
// closes it as "Not Now" would, without acknowledging. Return presses
// "Not Now" where there is one (going ahead is the user's choice), else
// the acknowledging button.
Dialog {
    id: dialog
    objectName: "storeProblemDialog"

    // The window's; null until the composition root hands it in.
    property StoreProblemAlert alert: null
    property bool detailsShown: false

    readonly property Item room: Overlay.overlay

    parent: room
    anchors.centerIn: room
    width: room ? Math.min(460, room.width - 40) : 460
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 20
    topPadding: 8
    title: alert ? alert.title : ""

    DialogKeys {
        defaultButton: dialog.alert && dialog.alert.canCancel ? cancelButton : acknowledgeButton
    }

    Overlay.modal: Rectangle {
        color: Theme.withAlpha("black", Theme.dark ? 0.45 : 0.25)
    }

    background: Rectangle {
        color: Theme.screenBackground
        border.width: 1
        border.color: Theme.withAlpha(Theme.primaryText, 0.18)
        radius: 6
    }

    header: Label {
        objectName: "storeProblemTitle"
        text: dialog.title
        font: Theme.headline
        color: Theme.primaryText
        wrapMode: Text.Wrap
        leftPadding: 20
        rightPadding: 20
        topPadding: 18
        Accessible.role: Accessible.TitleBar
    }

    Column {
        width: dialog.availableWidth
        spacing: 12

        Text {
            objectName: "storeProblemText"
            width: parent.width
            text: dialog.alert ? dialog.alert.text : ""
            textFormat: Text.PlainText
            font: Theme.body
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }

        AbstractButton {
            id: detailsToggle
            objectName: "showDetailsButton"
            visible: dialog.alert !== null && dialog.alert.details.length > 0
            text: dialog.detailsShown ? qsTr("Hide Details") : qsTr("Show Details")
            implicitWidth: implicitContentWidth
            implicitHeight: implicitContentHeight
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: dialog.detailsShown = !dialog.detailsShown
            contentItem: Text {
                text: detailsToggle.text
                textFormat: Text.PlainText
                font: Theme.weighted(Theme.subheadline, Font.Medium)
                color: detailsToggle.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent
            }
            background: Rectangle {
                objectName: "showDetailsFocusRing"
                anchors.fill: parent
                anchors.margins: -3
                radius: 4
                color: "transparent"
                border.width: Theme.focusRingWidth
                border.color: Theme.focusRing
                visible: detailsToggle.visualFocus
            }
        }

        TextEdit {
            objectName: "storeProblemDetails"
            width: parent.width
            visible: detailsToggle.visible && dialog.detailsShown
            text: dialog.alert ? dialog.alert.details : ""
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            font: Theme.footnote
            color: Theme.secondaryText
            wrapMode: TextEdit.Wrap
        }
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 32

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Button {
                id: cancelButton
                objectName: "storeProblemCancelButton"
                visible: dialog.alert !== null && dialog.alert.canCancel
                text: qsTr("Not Now")
                implicitHeight: 28
                leftPadding: 14
                rightPadding: 14
                onClicked: dialog.alert.cancel()

                FocusRing {
                    button: cancelButton
                }
            }
            ProminentButton {
                id: acknowledgeButton
                objectName: "storeProblemAcknowledgeButton"
                text: dialog.alert ? dialog.alert.acknowledgeText : ""
                onClicked: dialog.alert.acknowledge()
            }
        }
    }

    // Closed by Escape: as "Not Now", not acknowledged. The buttons tell
    // the alert, which then shows the next problem or none.
    onClosed: {
        detailsShown = false
        if (syncing) {
            syncing = false
            return
        }
        if (alert && alert.showing)
            alert.cancel()
    }

    // A close of sync()'s own, not the user's.
    property bool syncing: false

    function sync() {
        if (alert && alert.showing) {
            syncing = false
            open()
        } else if (visible) {
            syncing = true
            close()
        }
    }

    onAlertChanged: sync()

    Connections {
        target: dialog.alert
        function onCurrentChanged() {
            dialog.sync()
        }
    }
}
