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

    // Its ideal width; the texts wrap within it.
    width: 280
    padding: 16
    focus: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnPressOutsideParent

    onClosed: popup.model.showDetails = false

    background: Rectangle {
        radius: 10
        color: Theme.dark ? Qt.rgba(0.17, 0.17, 0.18, 1) : Qt.rgba(0.98, 0.98, 0.98, 1)
        border.width: 1
        border.color: Theme.withAlpha(Theme.primaryText, 0.15)
    }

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
                objectName: "progress"
                width: parent.width
                visible: popup.model.showsProgressBar
                from: 0
                to: 1
                value: popup.model.fraction
            }

            Row {
                spacing: 12
                visible: popup.model.showsStop || popup.model.showsContinue

                Button {
                    objectName: "stop"
                    visible: popup.model.showsStop
                    text: "Stop"
                    focusPolicy: Qt.NoFocus
                    palette.buttonText: Theme.red
                    Accessible.name: "Stop"
                    onClicked: popup.model.stop()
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
