import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.List

// The scan header's details: a title, the headline and detail of the scan,
// its progress while a scan runs, and Stop and Continue. Open while the
// model's showDetails is true; a click elsewhere closes it.
//
// Keys while it is open stay with it: Escape stops a running scan (and
// otherwise only closes), Return continues a resumable one; neither reaches
// the list.
Popup {
    id: popup

    required property ScanHeaderModel model

    // Between 260 and 320; wide enough for the usual detail on one line.
    width: 300
    padding: 16
    focus: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnPressOutsideParent

    onClosed: popup.model.showDetails = false

    background: PopoverBackground {}

    // The one item of the popup: the popup takes its implicit size.
    FocusScope {
        implicitWidth: popup.availableWidth
        implicitHeight: column.implicitHeight
        focus: true

        Keys.onEscapePressed: (event) => {
            event.accepted = true
            if (popup.model.showsStop)
                popup.model.stop()
            else
                popup.close()
        }
        Keys.onReturnPressed: (event) => {
            event.accepted = true
            if (popup.model.showsContinue)
                popup.model.continueScan()
        }
        Keys.onEnterPressed: (event) => {
            event.accepted = true
            if (popup.model.showsContinue)
                popup.model.continueScan()
        }

        Column {
            id: column

            width: parent.width
            spacing: 12

            Text {
                objectName: "title"
                width: parent.width
                text: popup.model.popoverTitle
                font: Theme.headline
                color: Theme.primaryText
                wrapMode: Text.Wrap
            }

            Column {
                width: parent.width
                spacing: 4

                Text {
                    objectName: "headline"
                    width: parent.width
                    text: popup.model.popoverHeadline
                    font: Theme.subheadline
                    color: Theme.primaryText
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "detail"
                    width: parent.width
                    text: popup.model.popoverDetail
                    font: Theme.caption
                    color: Theme.secondaryText
                    wrapMode: Text.Wrap
                }
            }

            ProgressBar {
                id: bar
                objectName: "progress"
                width: parent.width
                visible: popup.model.showsProgressBar
                from: 0
                to: 1
                value: popup.model.fraction

                background: Rectangle {
                    implicitHeight: 5
                    radius: 2.5
                    color: Theme.withAlpha(Theme.secondaryText, 0.2)
                }
                contentItem: Item {
                    implicitHeight: 5
                    Rectangle {
                        width: bar.visualPosition * parent.width
                        height: parent.height
                        radius: 2.5
                        color: Theme.accent
                    }
                }
            }

            Row {
                spacing: 12
                visible: popup.model.showsStop || popup.model.showsContinue

                // Destructive: red words on a faint red face.
                Button {
                    id: stopButton
                    objectName: "stop"
                    visible: popup.model.showsStop
                    text: "Stop"
                    focusPolicy: Qt.NoFocus
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 5
                    bottomPadding: 5
                    Accessible.name: "Stop"
                    onClicked: popup.model.stop()

                    contentItem: Text {
                        text: stopButton.text
                        font: Theme.body
                        color: Theme.red
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        implicitHeight: 28
                        radius: 5
                        color: Theme.withAlpha(Theme.red, stopButton.down ? 0.22 : 0.1)
                        border.width: 1
                        border.color: Theme.withAlpha(Theme.red, 0.45)
                    }
                }
                ProminentButton {
                    objectName: "continue"
                    visible: popup.model.showsContinue
                    text: "Continue"
                    focusPolicy: Qt.NoFocus
                    onClicked: popup.model.continueScan()
                }
            }
        }
    }
}
