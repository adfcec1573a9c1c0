pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Browser

// The window's first column: the "Pelloquintar" header with the help
// button, then the sources as a tree (the Photo Library group with its
// albums while access is usable, else "Photo Library…", which opens the
// access prompt; the folder roots with their subfolders; "Add Folder…"),
// and "Loading albums…" while both outlines are still empty. A folder root's context menu holds "Remove Folder", which asks the
// controller to confirm.
//
// The keyboard stays here only while the user works in the sidebar: the
// tree takes it when its selected row (or an expander) is clicked or Tab
// reaches it; Up and Down then move the selection over the selectable rows,
// Left and Right fold and unfold, and Tab, Escape or Return hand the keys
// back (keysHandedBack). Choosing another row with the mouse, "Add
// Folder…" and the help button hand them back at once, so that the list of
// the chosen scope takes the keys as soon as it shows. The group list's
// keys leave this pane alone while it has the focus, and a focus ring round
// the selected row shows that the keys are here.
Item {
    id: sidebar
    objectName: "librarySidebar"

    required property BrowserWindowController controller
    readonly property bool excludedFromListKeys: true
    readonly property SidebarOutlineModel outline: controller.sidebar

    // The user is done with the sidebar: the window gives the keys to the
    // content beside it.
    signal keysHandedBack

    // The row of the selected node among the rows shown, or -1.
    function selectedRow(): int {
        for (let row = 0; row < tree.rows; ++row) {
            if (sidebar.outline.data(tree.modelIndex(Qt.point(0, row)), SidebarOutlineModel.SelectedRole) === true)
                return row
        }
        return -1
    }

    // Selects the next selectable row below (step 1) or above (step -1) the
    // selected one; from none, the first or the last.
    function moveSelection(step: int) {
        const from = selectedRow()
        let row = from < 0 ? (step > 0 ? 0 : tree.rows - 1) : from + step
        for (; row >= 0 && row < tree.rows; row += step) {
            const index = tree.modelIndex(Qt.point(0, row))
            if (sidebar.outline.data(index, SidebarOutlineModel.SelectableRole) === true) {
                sidebar.outline.select(index)
                tree.positionViewAtRow(row, TableView.Contain)
                return
            }
        }
    }

    // Unfolds (true) or folds the selected row.
    function expandSelected(expand: bool) {
        const row = selectedRow()
        if (row < 0 || tree.isExpanded(row) === expand)
            return
        const id = sidebar.outline.data(tree.modelIndex(Qt.point(0, row)), SidebarOutlineModel.NodeIdRole)
        if (expand)
            tree.expand(row)
        else
            tree.collapse(row)
        sidebar.outline.setExpanded(id, tree.isExpanded(row))
    }

    // The keys come to the sidebar now.
    readonly property bool hasKeys: tree.activeFocus && (Window.window?.active ?? false)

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
            onClicked: {
                sidebar.keysHandedBack()
                sidebar.controller.firstRunHelp.openExplainerFromHeader()
            }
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
        activeFocusOnTab: true
        ScrollBar.vertical: ScrollBar {}

        Keys.onPressed: event => {
            switch (event.key) {
            case Qt.Key_Up:
                sidebar.moveSelection(-1)
                break
            case Qt.Key_Down:
                sidebar.moveSelection(1)
                break
            case Qt.Key_Left:
                sidebar.expandSelected(false)
                break
            case Qt.Key_Right:
                sidebar.expandSelected(true)
                break
            case Qt.Key_Tab:
            case Qt.Key_Backtab:
            case Qt.Key_Escape:
            case Qt.Key_Return:
            case Qt.Key_Enter:
                sidebar.keysHandedBack()
                break
            default:
                return
            }
            event.accepted = true
        }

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
            required property string unreadableText
            required property string unreadableShortText

            readonly property bool isAddRow: rowKind === SidebarOutlineModel.AddFolder
            readonly property bool isAccessRow: rowKind === SidebarOutlineModel.PhotoLibraryAccess
            readonly property bool isGroup: rowKind === SidebarOutlineModel.PhotoLibraryGroup
            readonly property bool focusRingShown: selected && sidebar.hasKeys

            implicitWidth: Math.max(tree.width, 120)
            implicitHeight: 28
            objectName: "sidebarRow:" + nodeId

            Accessible.role: isAddRow || isAccessRow ? Accessible.Button : Accessible.ListItem
            Accessible.name: isAddRow ? qsTr("Add Folder") : isAccessRow ? qsTr("Access Your Photos") : title
            Accessible.description: unreadableText

            function toggle() {
                row.treeView.toggleExpanded(row.row)
                sidebar.outline.setExpanded(row.nodeId, row.treeView.isExpanded(row.row))
            }

            // A click: another scope hands the keys back to the list that
            // will show it; the selected row keeps them here.
            function activate() {
                if (row.isAddRow) {
                    sidebar.keysHandedBack()
                    sidebar.controller.folderRoots.addFolders()
                } else if (row.isAccessRow) {
                    sidebar.keysHandedBack()
                    sidebar.controller.openPhotoAccess()
                } else if (row.isGroup) {
                    tree.forceActiveFocus(Qt.MouseFocusReason)
                    row.toggle()
                } else if (row.selected || !row.selectable) {
                    tree.forceActiveFocus(Qt.MouseFocusReason)
                } else {
                    sidebar.outline.selectNode(row.nodeId)
                    sidebar.keysHandedBack()
                }
            }

            Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                radius: 5
                color: row.selected ? Theme.withAlpha(Theme.accent, 0.22)
                                    : hover.hovered && !row.isGroup ? Theme.withAlpha(Theme.primaryText, 0.06)
                                                                     : "transparent"
                border.width: Theme.focusRingWidth
                border.color: row.focusRingShown ? Theme.focusRing : "transparent"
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
                    onTapped: {
                        tree.forceActiveFocus(Qt.MouseFocusReason)
                        row.toggle()
                    }
                }
            }

            SymbolIcon {
                id: icon
                anchors.left: disclosure.right
                anchors.leftMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                name: row.symbol
                size: 15
                color: row.isAddRow || row.isAccessRow ? Theme.secondaryText : Theme.accent
            }

            Text {
                id: label
                anchors.left: icon.right
                anchors.leftMargin: 7
                anchors.right: unreadable.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                text: row.title
                textFormat: Text.PlainText
                font: row.isGroup ? Theme.weighted(Theme.subheadline, Font.DemiBold) : Theme.body
                color: row.isAddRow || row.isAccessRow || row.isGroup ? Theme.secondaryText : Theme.primaryText
                elide: Text.ElideRight
            }

            // The files below a folder that could not be read.
            Text {
                id: unreadable
                objectName: "unreadable"
                anchors.right: count.left
                anchors.rightMargin: visible ? 6 : 0
                anchors.verticalCenter: parent.verticalCenter
                visible: row.unreadableShortText.length > 0
                width: visible ? implicitWidth : 0
                text: row.unreadableShortText
                font: Theme.caption
                color: Theme.orange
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

            ToolTip.visible: (row.isAddRow || row.isAccessRow || row.unreadableText.length > 0) && hover.hovered
            ToolTip.delay: 600
            ToolTip.text: row.isAccessRow ? qsTr("Access Your Photos")
                                          : row.isAddRow ? qsTr("Add Folder") : row.unreadableText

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
            onTriggered: sidebar.controller.folderRoots.requestFolderRemoval(folderMenu.nodeId)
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
