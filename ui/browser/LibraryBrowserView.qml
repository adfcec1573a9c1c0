import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Destinations
import Pelloquintar.Browser

// The content of the application's window: with a usable photo source, a
// split view of the sidebar (180–360 pixels wide, 240 at first) and the
// detail column, a navigation stack whose root is DetailColumn; otherwise
// the photo-access prompt. Over both: the first-run explainer (the sheet
// comes from the application as `explainerSheet`), the photo library's
// destination sheet, the confirmation before a folder root is removed, and
// the photo-access prompt as a sheet (the sidebar's "Photo Library…").
// Everything it shows and decides is the controller's.
Item {
    id: root
    objectName: "libraryBrowserView"

    required property BrowserWindowController controller
    // The explainer sheet, which the host makes: a Popup with the signal
    // finished(). This view opens and closes it.
    property var explainerSheet: null
    // The root level of the group list in the detail column (the
    // application's): an item with the properties `model` (the
    // LibraryBrowserModel) and `title` (the scope title), which the column
    // keeps bound.
    property Component rootList: null

    // For tests and the list's deeper levels.
    readonly property alias detailStack: detailStack
    readonly property alias removalDialog: removalDialog
    readonly property alias photoAccessSheet: photoAccessSheet

    PhotoAccessView {
        objectName: "photoAccessView"
        anchors.fill: parent
        visible: !root.controller.hasAnySource
        controller: root.controller
    }

    SplitView {
        id: split
        objectName: "browserSplitView"
        anchors.fill: parent
        visible: root.controller.hasAnySource
        orientation: Qt.Horizontal

        LibrarySidebar {
            SplitView.minimumWidth: 180
            SplitView.preferredWidth: 240
            SplitView.maximumWidth: 360
            controller: root.controller
            // The list beside it takes the keys (once it shows).
            onKeysHandedBack: detailStack.forceActiveFocus(Qt.OtherFocusReason)
        }

        StackView {
            id: detailStack
            objectName: "detailStack"
            SplitView.fillWidth: true
            clip: true
            initialItem: DetailColumn {
                controller: root.controller
                list: root.rootList
            }
        }
    }

    // ---- Sheets.

    // Made once, when the view is complete.
    property var destinationSheet: null

    onExplainerSheetChanged: root.sync(root.explainerSheet, root.controller.firstRunHelp.showExplainer)

    Component.onCompleted: {
        if (root.controller.firstRunHelp.destinationSetup !== null)
            root.destinationSheet = destinationComponent.createObject(root, {
                controller: root.controller.firstRunHelp.destinationSetup
            })
        root.controller.contentShown()
        if (root.controller.folderRoots.isConfirmingRemoval)
            removalDialog.open()
        root.sync(photoAccessSheet, root.controller.showsPhotoAccess)
        root.sync(root.explainerSheet, root.controller.firstRunHelp.showExplainer)
        root.sync(root.destinationSheet, root.controller.firstRunHelp.showFirstRunDest)
    }
    Component.onDestruction: controller.contentHidden()

    function sync(sheet, shown: bool) {
        if (sheet === null)
            return
        if (shown)
            sheet.open()
        else
            sheet.close()
    }

    Connections {
        target: root.explainerSheet
        ignoreUnknownSignals: true
        function onFinished() {
            root.controller.firstRunHelp.explainerFinished()
        }
        function onClosed() {
            root.controller.firstRunHelp.showExplainer = false
        }
    }

    Connections {
        target: root.destinationSheet
        ignoreUnknownSignals: true
        function onClosed() {
            root.controller.firstRunHelp.showFirstRunDest = false
        }
    }

    Component {
        id: destinationComponent
        RejectDestinationSetupView {}
    }

    Connections {
        target: root.controller.firstRunHelp
        function onShowExplainerChanged() {
            root.sync(root.explainerSheet, root.controller.firstRunHelp.showExplainer)
        }
        function onShowFirstRunDestChanged() {
            root.sync(root.destinationSheet, root.controller.firstRunHelp.showFirstRunDest)
        }
    }

    Connections {
        target: root.controller
        function onShowsPhotoAccessChanged() {
            root.sync(photoAccessSheet, root.controller.showsPhotoAccess)
        }
    }

    // ---- The photo-access prompt over the sources shown.

    Dialog {
        id: photoAccessSheet
        objectName: "photoAccessSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(560, (parent?.width ?? 600) - 40)
        height: Math.min(560, (parent?.height ?? 600) - 40)
        modal: true
        padding: 0
        focus: true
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

        contentItem: PhotoAccessView {
            objectName: "photoAccessSheetView"
            controller: root.controller
            inSheet: true
            onCloseRequested: photoAccessSheet.close()
        }

        // Any way out (Escape, "Not Now", access granted) ends it.
        onClosed: root.controller.showsPhotoAccess = false
    }

    Connections {
        target: root.controller.folderRoots
        function onFolderPendingRemovalChanged() {
            if (root.controller.folderRoots.isConfirmingRemoval)
                removalDialog.open()
            else
                removalDialog.close()
        }
    }

    // ---- The removal confirmation.

    Dialog {
        id: removalDialog
        objectName: "folderRemovalDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 400
        contentWidth: 360
        contentHeight: message.implicitHeight
        modal: true
        title: root.controller.folderRoots.removalTitle
        padding: 20
        topPadding: 6
        bottomPadding: 4

        header: Label {
            objectName: "removalTitle"
            text: removalDialog.title
            font: Theme.headline
            color: Theme.primaryText
            elide: Text.ElideMiddle
            leftPadding: 20
            rightPadding: 20
            topPadding: 18
        }

        Label {
            id: message
            objectName: "removalMessage"
            width: 360
            text: root.controller.folderRoots.removalMessage
            wrapMode: Text.Wrap
            color: Theme.secondaryText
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
                    objectName: "cancelRemovalButton"
                    text: qsTr("Cancel")
                    implicitHeight: 28
                    leftPadding: 14
                    rightPadding: 14
                    onClicked: removalDialog.reject()
                }
                ProminentButton {
                    objectName: "confirmRemovalButton"
                    text: qsTr("Remove Folder")
                    tint: Theme.red
                    onClicked: root.controller.folderRoots.confirmFolderRemoval()
                }
            }
        }

        // Any other way out clears the pending removal.
        onClosed: root.controller.folderRoots.cancelFolderRemoval()
    }
}
