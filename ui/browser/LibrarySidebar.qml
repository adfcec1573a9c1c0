pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Browser

// The window's first column: the "Pelloquintar" header with the help
// button, then the sources as a tree (the Photo Library group with its
// albums while access is usable, the folder roots with their subfolders,
// "Add Folder…"), and "Loading albums…" while both outlines are still
// empty. A folder root's context menu holds "Remove Folder", which asks the
// controller to confirm.
//
// The group list's keys leave this pane alone: it is marked with
// excludedFromListKeys.
Item {
    id: sidebar
    objectName: "librarySidebar"

    required property BrowserWindowController controller
    readonly property bool excludedFromListKeys: true
    readonly property SidebarOutlineModel outline: controller.sidebar

    // The tree, for tests.
    readonly property alias tree: tree
    readonly property alias folderMenu: folderMenu

    AppScreenBackground {
        anchors.fill: parent
    }

    Item {
        id: header
        objectName: "sidebarHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        implicitHeight: Math.max(helpButton.height, productName.implicitHeight) + 12

        Text {
            id: productName
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: helpButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: "Pelloquintar"
            font: Theme.headline
            color: Theme.primaryText
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        AbstractButton {
            id: helpButton
            objectName: "sidebarHelpButton"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            focusPolicy: Qt.NoFocus
            Accessible.name: qsTr("Help")
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: qsTr("How Pelloquintar works")
            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "questionmark.circle"
                    size: 17
                    color: helpButton.hovered ? Theme.primaryText : Theme.secondaryText
                }
            }
            onClicked: sidebar.controller.openExplainerFromHeader()
        }
    }

    TreeView {
        id: tree
        objectName: "sidebarTree"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        clip: true
        model: sidebar.outline
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        // The kept expansion, again after every reload of the rows.
        function restoreExpansion() {
            const reveal = sidebar.outline.revealIndexes()
            for (let i = 0; i < reveal.length; ++i)
                tree.expandToIndex(reveal[i])
        }

        Component.onCompleted: restoreExpansion()

        // After the tree has taken the new rows.
        Timer {
            id: restoreLater
            interval: 0
            onTriggered: tree.restoreExpansion()
        }

        Connections {
            target: sidebar.outline
            function onModelReset() {
                restoreLater.restart()
            }
        }

        delegate: Item {
            id: row

            required property TreeView treeView
            required property bool expanded
            required property bool hasChildren
            required property int depth
            required property int row
            required property string nodeId
            required property string title
            required property string symbol
            required property string countText
            required property int rowKind
            required property bool selectable
            required property bool selected
            required property bool isFolderRoot

            readonly property bool isAddRow: rowKind === SidebarOutlineModel.AddFolder
            readonly property bool isGroup: rowKind === SidebarOutlineModel.PhotoLibraryGroup

            implicitWidth: Math.max(tree.width, 120)
            implicitHeight: 28
            objectName: "sidebarRow:" + nodeId

            Accessible.role: isAddRow ? Accessible.Button : Accessible.ListItem
            Accessible.name: isAddRow ? qsTr("Add Folder") : title

            function toggle() {
                row.treeView.toggleExpanded(row.row)
                sidebar.outline.setExpanded(row.nodeId, row.treeView.isExpanded(row.row))
            }

            function activate() {
                if (row.isAddRow)
                    sidebar.controller.addFolders()
                else if (row.isGroup)
                    row.toggle()
                else
                    sidebar.outline.selectNode(row.nodeId)
            }

            Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                radius: 5
                color: row.selected ? Theme.withAlpha(Theme.accent, 0.22)
                                    : hover.hovered && !row.isGroup ? Theme.withAlpha(Theme.primaryText, 0.06)
                                                                     : "transparent"
            }

            Item {
                id: disclosure
                x: 8 + row.depth * 14
                width: 14
                height: parent.height
                visible: row.hasChildren

                SymbolIcon {
                    anchors.centerIn: parent
                    name: "chevron.right"
                    size: 10
                    color: Theme.secondaryText
                    rotation: row.expanded ? 90 : 0
                }
                TapHandler {
                    onTapped: row.toggle()
                }
            }

            SymbolIcon {
                id: icon
                anchors.left: disclosure.right
                anchors.leftMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                name: row.symbol
                size: 15
                color: row.isAddRow ? Theme.secondaryText : Theme.accent
            }

            Text {
                id: label
                anchors.left: icon.right
                anchors.leftMargin: 7
                anchors.right: count.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                text: row.title
                textFormat: Text.PlainText
                font: row.isGroup ? Theme.weighted(Theme.subheadline, Font.DemiBold) : Theme.body
                color: row.isAddRow || row.isGroup ? Theme.secondaryText : Theme.primaryText
                elide: Text.ElideRight
            }

            Text {
                id: count
                objectName: "count"
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                visible: row.countText.length > 0
                width: visible ? implicitWidth : 0
                text: row.countText
                font: Theme.caption
                color: Theme.secondaryText
            }

            HoverHandler {
                id: hover
            }

            ToolTip.visible: row.isAddRow && hover.hovered
            ToolTip.delay: 600
            ToolTip.text: qsTr("Add Folder")

            TapHandler {
                acceptedButtons: Qt.LeftButton
                onTapped: row.activate()
            }

            TapHandler {
                acceptedButtons: Qt.RightButton
                enabled: row.isFolderRoot
                onTapped: sidebar.openFolderMenu(row.nodeId, row)
            }
        }
    }

    // The one context menu, shown for a folder root.
    function openFolderMenu(nodeId: string, over: Item) {
        folderMenu.nodeId = nodeId
        folderMenu.popup(over)
    }

    Menu {
        id: folderMenu
        objectName: "folderRootMenu"

        property string nodeId: ""

        MenuItem {
            id: removeItem
            objectName: "removeFolderItem"
            text: qsTr("Remove Folder")
            contentItem: Text {
                text: removeItem.text
                font: removeItem.font
                color: Theme.red
                verticalAlignment: Text.AlignVCenter
                leftPadding: 4
            }
            onTriggered: sidebar.controller.requestFolderRemoval(folderMenu.nodeId)
        }
    }

    Column {
        objectName: "albumsLoading"
        anchors.centerIn: parent
        spacing: 8
        visible: sidebar.controller.showsAlbumsLoading

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
        }
        Text {
            text: qsTr("Loading albums…")
            font: Theme.subheadline
            color: Theme.secondaryText
        }
    }
}
