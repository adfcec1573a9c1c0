import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Browser

// The root content of the window's detail column, titled with the scope:
// "Scanning Library…" while the first photos load, "No Photos" for an empty
// scope, "Grouping recent photos…" until the first tree, then the root level
// of the group list (the `list` component) with the browser's error banner
// over its top.
Item {
    id: detail
    objectName: "detailColumn"

    required property BrowserWindowController controller
    // The root level of the group list: an item with the properties `model`
    // and `title`, which are kept bound to the browser model and the scope
    // title.
    required property Component list

    readonly property int state: controller.detailState
    readonly property string errorMessage: controller.model ? controller.model.errorMessage : ""

    AppScreenBackground {
        anchors.fill: parent
    }

    Item {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 40

        Text {
            objectName: "scopeTitle"
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: detail.controller.scopeTitle
            textFormat: Text.PlainText
            font: Theme.headline
            color: Theme.primaryText
            elide: Text.ElideRight
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.separator
        }
    }

    Item {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom

        Column {
            objectName: "progressState"
            anchors.centerIn: parent
            spacing: 10
            visible: detail.state === BrowserWindowController.Scanning || detail.state === BrowserWindowController.Grouping

            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: parent.visible
            }
            Text {
                objectName: "progressLabel"
                anchors.horizontalCenter: parent.horizontalCenter
                text: detail.state === BrowserWindowController.Scanning ? qsTr("Scanning Library…")
                                                                        : qsTr("Grouping recent photos…")
                font: Theme.subheadline
                color: Theme.secondaryText
            }
        }

        UnavailableStateView {
            objectName: "noPhotos"
            anchors.fill: parent
            visible: detail.state === BrowserWindowController.NoPhotos
            title: "No Photos"
            systemImage: "photo"
            description: detail.controller.noPhotosDescription
        }

        // The list's slot: whatever fills the root level of the group list.
        Loader {
            id: listSlot
            objectName: "rootListSlot"
            anchors.fill: parent
            active: detail.state === BrowserWindowController.List
            sourceComponent: detail.list
        }
        Binding {
            target: listSlot.item
            property: "model"
            value: detail.controller.model
            when: listSlot.status === Loader.Ready
        }
        Binding {
            target: listSlot.item
            property: "title"
            value: detail.controller.scopeTitle
            when: listSlot.status === Loader.Ready
        }

        Rectangle {
            objectName: "errorBanner"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            visible: listSlot.active && detail.errorMessage.length > 0
            height: visible ? errorText.implicitHeight + 16 : 0
            color: Theme.thinMaterial

            Text {
                id: errorText
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 8
                text: detail.errorMessage
                textFormat: Text.PlainText
                font: Theme.footnote
                color: Theme.red
                wrapMode: Text.Wrap
            }
        }
    }
}
