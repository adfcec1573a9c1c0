import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Browser

// The window's face while no photo source is usable: what the photo
// library's access is, the buttons to ask for it, look at the library's
// folder or check again, the offer to add a folder instead, and the
// browser's last error. It keeps no state: all of it is the controller's.
// Over folders already shown it is a sheet (`inSheet`), with "Not Now".
Item {
    id: root

    required property BrowserWindowController controller
    property bool inSheet: false

    // "Not Now" in the sheet.
    signal closeRequested

    readonly property string errorMessage: controller.model ? controller.model.errorMessage : ""

    AppScreenBackground {
        anchors.fill: parent
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, content.implicitHeight + 64)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content
            anchors.centerIn: parent
            width: Math.min(parent.width - 64, 480)
            spacing: 20

            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "photo.on.rectangle.angled"
                size: 56
                color: Theme.accent
            }

            Text {
                objectName: "accessTitle"
                width: parent.width
                text: qsTr("Access Your Photos")
                font: Theme.weighted(Theme.title2, Font.DemiBold)
                color: Theme.primaryText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            Text {
                objectName: "accessMessage"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 420)
                text: root.controller.accessMessage
                textFormat: Text.PlainText
                font: Theme.body
                color: Theme.secondaryText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10

                ProminentButton {
                    objectName: "continueButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.controller.asksForAccess
                    text: qsTr("Continue")
                    width: Math.max(implicitWidth, 160 + leftPadding + rightPadding)
                    onClicked: root.controller.requestAccess()
                }

                ProminentButton {
                    objectName: "openSettingsButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !root.controller.asksForAccess
                    text: qsTr("Open Settings")
                    width: Math.max(implicitWidth, 160 + leftPadding + rightPadding)
                    onClicked: root.controller.openSettings()
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: qsTr("Show the photo library's folder in the file manager")
                }

                Button {
                    objectName: "checkAgainButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !root.controller.asksForAccess
                    text: qsTr("Check Again")
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 5
                    bottomPadding: 5
                    onClicked: root.controller.checkAgain()
                }
            }

            Button {
                objectName: "addFolderButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Add a Folder…")
                font: Theme.body
                leftPadding: 18
                rightPadding: 18
                topPadding: 7
                bottomPadding: 7
                onClicked: root.controller.folderRoots.addFolders()
            }

            Button {
                objectName: "notNowButton"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.inSheet
                text: qsTr("Not Now")
                flat: true
                onClicked: root.closeRequested()
            }

            Text {
                objectName: "accessError"
                width: parent.width
                visible: root.errorMessage.length > 0
                text: root.errorMessage
                textFormat: Text.PlainText
                font: Theme.footnote
                color: Theme.red
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
    }
}
