pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Pelloquintar.Common

// The folder dialog behind FolderChooser: the window places one, and every
// chooseFolder() request opens it. It shows the folder it is in as an
// editable path and lists that folder's subfolders. A click selects a
// subfolder, a double click (or Return in the list) goes into it,
// Backspace goes up. Ctrl+L takes the path field; a typed path that names
// a folder is gone into with Return, and the accept button chooses it as
// well. The accept button chooses the selected subfolder, else the folder
// shown; the line above the buttons says which.
Item {
    id: root

    property int requestId: 0
    readonly property alias dialog: dialog

    Connections {
        target: FolderChooser
        function onRequested(id: int, title: string, startFolder: string, acceptLabel: string) {
            root.requestId = id
            dialog.title = title
            dialog.acceptLabel = acceptLabel.length > 0 ? acceptLabel : qsTr("Choose")
            // The start folder when it is there, else the home folder.
            const start = FolderChooser.typedFolder(FolderChooser.localPath(startFolder), "")
            dialog.show(start.length > 0 ? start : FolderChooser.homeFolder())
            dialog.open()
        }
    }

    Dialog {
        id: dialog
        objectName: "folderDialog"

        // The folder shown, and the subfolder selected in it (empty: none).
        property string folderPath: ""
        property string selectedPath: ""
        property string acceptLabel: qsTr("Choose")
        // The path field's text names no folder.
        property bool typedPathInvalid: false
        readonly property string chosenPath: selectedPath.length > 0 ? selectedPath : folderPath

        function show(path: string) {
            folderPath = path
            selectedPath = ""
            typedPathInvalid = false
            pathField.text = path
            folderList.currentIndex = -1
        }

        // The path field's folder, gone into; false when it names none.
        function enterTyped(): bool {
            const path = FolderChooser.typedFolder(pathField.text, folderPath)
            if (path.length === 0) {
                typedPathInvalid = true
                return false
            }
            show(path)
            return true
        }

        function choose() {
            // A path typed but not yet entered counts.
            if (pathField.text !== folderPath && !enterTyped())
                return
            const chosen = chosenPath
            if (chosen.length === 0)
                return
            FolderChooser.answer(root.requestId, FolderChooser.folderUrl(chosen))
            root.requestId = 0
            close()
        }

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(620, parent ? parent.width - 40 : 620)
        height: Math.min(460, parent ? parent.height - 40 : 460)
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        padding: 16
        topPadding: 8

        onOpened: folderList.forceActiveFocus()

        // Return chooses the folder shown unless a subfolder is selected in
        // the list (Return goes into it) or a path is typed.
        DialogKeys {
            defaultButton: acceptButton
            focusesOnOpen: false
        }
        onClosed: {
            // Closed any other way than by choosing: nothing chosen.
            if (root.requestId !== 0) {
                FolderChooser.answer(root.requestId, "")
                root.requestId = 0
            }
        }

        Overlay.modal: Rectangle {
            color: Qt.rgba(0, 0, 0, 0.3)
        }

        background: Rectangle {
            color: Theme.screenBackground
            radius: 10
            border.width: 1
            border.color: Theme.separator
        }

        header: Text {
            objectName: "folderDialogTitle"
            text: dialog.title
            textFormat: Text.PlainText
            font: Theme.headline
            color: Theme.primaryText
            elide: Text.ElideRight
            leftPadding: 16
            rightPadding: 16
            topPadding: 14
            bottomPadding: 4
        }

        Shortcut {
            sequence: "Ctrl+L"
            enabled: dialog.visible
            onActivated: {
                pathField.forceActiveFocus(Qt.ShortcutFocusReason)
                pathField.selectAll()
            }
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                ToolButton {
                    objectName: "upButton"
                    focusPolicy: Qt.NoFocus
                    enabled: FolderChooser.parentFolder(dialog.folderPath) !== dialog.folderPath
                    implicitWidth: 30
                    implicitHeight: 28
                    contentItem: SymbolIcon {
                        name: "chevron.up"
                        size: 14
                        color: parent.enabled ? Theme.primaryText : Theme.tertiaryText
                    }
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: qsTr("Enclosing folder")
                    Accessible.name: qsTr("Enclosing folder")
                    onClicked: dialog.show(FolderChooser.parentFolder(dialog.folderPath))
                }

                ToolButton {
                    objectName: "homeButton"
                    focusPolicy: Qt.NoFocus
                    implicitWidth: 30
                    implicitHeight: 28
                    contentItem: SymbolIcon {
                        name: "house"
                        size: 14
                        color: Theme.primaryText
                    }
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: qsTr("Home folder")
                    Accessible.name: qsTr("Home folder")
                    onClicked: dialog.show(FolderChooser.homeFolder())
                }

                TextField {
                    id: pathField
                    objectName: "pathField"
                    Layout.fillWidth: true
                    selectByMouse: true
                    color: Theme.primaryText
                    placeholderText: qsTr("Type a folder's path")
                    Accessible.name: qsTr("Folder path")
                    onTextEdited: dialog.typedPathInvalid = false
                    Keys.onReturnPressed: event => {
                        if (dialog.enterTyped())
                            folderList.forceActiveFocus()
                    }
                    Keys.onEnterPressed: event => {
                        if (dialog.enterTyped())
                            folderList.forceActiveFocus()
                    }
                }
            }

            Text {
                objectName: "pathError"
                Layout.fillWidth: true
                visible: dialog.typedPathInvalid
                text: qsTr("No folder at this path.")
                font: Theme.footnote
                color: Theme.red
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: Theme.windowBackground
                border.width: 1
                border.color: Theme.separator
                radius: 6
                clip: true

                ListView {
                    id: folderList
                    objectName: "folderList"
                    anchors.fill: parent
                    anchors.margins: 1
                    clip: true
                    focus: true
                    boundsBehavior: Flickable.StopAtBounds
                    currentIndex: -1
                    keyNavigationEnabled: true
                    ScrollBar.vertical: ScrollBar {}

                    model: FolderListModel {
                        id: subfolders
                        folder: FolderChooser.folderUrl(dialog.folderPath)
                        showFiles: false
                        showDirs: true
                        showDotAndDotDot: false
                        showHidden: false
                        sortCaseSensitive: false
                    }

                    onCurrentIndexChanged: {
                        dialog.selectedPath = currentIndex >= 0 && currentIndex < count
                                              ? subfolders.get(currentIndex, "filePath") : ""
                    }

                    Keys.onReturnPressed: event => {
                        event.accepted = dialog.selectedPath.length > 0
                        if (event.accepted)
                            dialog.show(dialog.selectedPath)
                    }
                    Keys.onEnterPressed: event => {
                        event.accepted = dialog.selectedPath.length > 0
                        if (event.accepted)
                            dialog.show(dialog.selectedPath)
                    }
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Backspace) {
                            dialog.show(FolderChooser.parentFolder(dialog.folderPath))
                            event.accepted = true
                        }
                    }

                    delegate: Rectangle {
                        id: folderRow

                        required property int index
                        required property string fileName
                        required property string filePath
                        readonly property bool selected: ListView.isCurrentItem

                        objectName: "folderRow:" + fileName
                        width: ListView.view.width
                        height: 28
                        color: selected ? Theme.accent : rowHover.hovered ? Theme.withAlpha(Theme.primaryText, 0.06)
                                                                          : "transparent"

                        SymbolIcon {
                            id: folderIcon
                            anchors.left: parent.left
                            anchors.leftMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            name: "folder"
                            size: 15
                            color: folderRow.selected ? "white" : Theme.accent
                        }
                        Text {
                            anchors.left: folderIcon.right
                            anchors.leftMargin: 8
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: folderRow.fileName
                            textFormat: Text.PlainText
                            font: Theme.body
                            color: folderRow.selected ? "white" : Theme.primaryText
                            elide: Text.ElideRight
                        }

                        HoverHandler {
                            id: rowHover
                        }
                        TapHandler {
                            onTapped: {
                                folderList.forceActiveFocus()
                                folderList.currentIndex = folderRow.index
                            }
                            onDoubleTapped: dialog.show(folderRow.filePath)
                        }
                    }
                }

                Text {
                    objectName: "noSubfolders"
                    anchors.centerIn: parent
                    visible: folderList.count === 0 && subfolders.status === FolderListModel.Ready
                    text: qsTr("No folders inside")
                    font: Theme.footnote
                    color: Theme.secondaryText
                }
            }

            Text {
                objectName: "chosenFolder"
                Layout.fillWidth: true
                text: dialog.chosenPath.length > 0 ? qsTr("Chooses “%1”").arg(FolderChooser.folderName(dialog.chosenPath)) : ""
                textFormat: Text.PlainText
                font: Theme.footnote
                color: Theme.secondaryText
                elide: Text.ElideMiddle
            }
        }

        footer: Item {
            implicitHeight: buttons.implicitHeight + 28

            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                Button {
                    id: cancelButton
                    objectName: "cancelButton"
                    text: qsTr("Cancel")
                    implicitHeight: 28
                    leftPadding: 14
                    rightPadding: 14
                    onClicked: dialog.close()

                    FocusRing {
                        button: cancelButton
                    }
                }
                ProminentButton {
                    id: acceptButton
                    objectName: "acceptButton"
                    text: dialog.acceptLabel
                    enabled: dialog.chosenPath.length > 0
                    onClicked: dialog.choose()
                }
            }
        }
    }
}
