import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// One row of the browser list as the user works it: the row's cell as a
// button that opens it (a group drills in or analyses, a stack or a single
// photo opens its review), the trailing analyse or rescan control, and a
// context menu with the one item "Analyze Now" or "Rescan Stacks" (none
// when the row has no group to analyse or is being analysed). The keyboard
// selection tints the row in the accent colour, and while the list holds
// the keys a focus ring goes round it.
//
// A group row draws the generic cell; a stack row draws the stack itself
// when `stackView` (the level found the stack and the row is not offered
// for manual review), else the generic cell; a single-photo row draws the
// photo and its date.
Item {
    id: root

    enum Kind {
        Group,
        Stack,
        Single
    }

    property int rowKind: BrowserRowView.Group
    property string rowId
    // The cell's words (for a stack view: the kind of stack and "N photos ·
    // keep K"; for a single photo: the date under "Photo").
    property string title
    property string subtitle
    property string accessibleName: title + ", " + subtitle
    // Lists of uris (a model's string lists arrive as such).
    property var coverPhotoUris: []
    property real coverSize: 40
    property int decodePixelSize: 80
    property int badgeCount: 0
    property var badgeMiniUris: []
    property int mark: RowCellLayout.NoMark
    property bool stackView: false
    property int trailingControl: RowTrailingControl.NoControl
    // The button's tool tip; a single-photo row has its own.
    property string help
    // Empty: the context menu is empty and does not open.
    property string menuLabel
    property string menuSymbol
    property bool selected: false
    // The keys act on this row now.
    property bool focusRing: false

    // The button's tool tip.
    readonly property string helpText: rowKind === BrowserRowView.Single ? qsTr("Review this photo") : help

    readonly property color background: selected ? Qt.tint(Theme.windowBackground, Theme.withAlpha(Theme.accent, 0.16))
                                                 : Theme.windowBackground
    readonly property Item cell: content.item as Item
    // The trailing control takes room (its condition, not its visibility).
    readonly property bool hasTrailing: trailingControl !== RowTrailingControl.NoControl
    readonly property alias button: button
    readonly property alias trailing: trailing
    property Menu openMenu: null

    signal activated
    signal analyzeRequested
    signal menuTriggered

    // Opens the context menu at `position` (the row's coordinates); nothing
    // when the menu would be empty.
    function openContextMenu(position: point): bool {
        if (menuLabel.length === 0)
            return false
        // Owned by the window's content, where the window's key monitor
        // sees that a menu is open (a delegate's children are not there).
        const owner = root.Window.window ? root.Window.window.contentItem : root
        openMenu = menuComponent.createObject(owner) as Menu
        openMenu.popup(root, position)
        return true
    }

    // Whether the row lies in its list's view (always, outside a list). Read
    // only while the spinner needs it: a binding on the list's position
    // re-runs at every step of a scroll. Untyped: compiled with its types,
    // Qt 6.4 reads the attached view's position wrong here.
    function inListView() {
        const view = root.ListView.view
        return !view || (root.y + root.height > view.contentY && root.y < view.contentY + view.height)
    }

    implicitWidth: 400
    implicitHeight: Math.max(content.implicitHeight + (rowKind === BrowserRowView.Single ? 4 : 0), trailing.height)

    Rectangle {
        objectName: "highlight"
        anchors.fill: parent
        color: Theme.withAlpha(Theme.accent, 0.16)
        visible: root.selected
    }

    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: 1
        radius: 4
        color: "transparent"
        border.width: Theme.focusRingWidth
        border.color: Theme.focusRing
        visible: root.focusRing
        z: 1
    }

    // The cell; the button lies over it and takes its clicks.
    Loader {
        id: content
        objectName: "cellLoader"
        anchors.left: parent.left
        anchors.right: root.hasTrailing ? trailing.left : parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: root.hasTrailing ? 4 : 12
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: root.rowKind === BrowserRowView.Single ? singleCell
                         : root.rowKind === BrowserRowView.Stack && root.stackView ? stackCell : rowCell
    }

    AbstractButton {
        id: button
        objectName: "rowButton"
        anchors.fill: content
        implicitHeight: content.implicitHeight + (root.rowKind === BrowserRowView.Single ? 4 : 0)
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        padding: 0

        // True once the pointer has rested on the row for the tool tip's
        // delay. The window's one tool tip is made when first shown, so rows
        // that appear under a still pointer leave it out of their first
        // frame.
        property bool rested: false
        onHoveredChanged: rested = false

        ToolTip.visible: rested && ToolTip.text.length > 0
        ToolTip.text: root.helpText
        Accessible.role: Accessible.Button
        Accessible.name: root.rowKind === BrowserRowView.Single ? qsTr("Single photo") : root.accessibleName
        Accessible.description: root.rowKind === BrowserRowView.Single
                                ? qsTr("Opens this photo for a keep or reject decision") : root.help

        onClicked: root.activated()

        Timer {
            interval: 600
            running: button.hovered && !button.rested
            onTriggered: button.rested = true
        }
    }

    RowTrailingControl {
        id: trailing
        objectName: "trailingControl"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        mode: root.trailingControl
        shown: root.trailingControl !== RowTrailingControl.Spinner || root.inListView()
        onTriggered: root.analyzeRequested()
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => root.openContextMenu(eventPoint.position)
    }

    // Unbound components: Qt 6.4 cannot instantiate a bound component from
    // a Loader inside a list's delegate; they reach the row by its id.
    // qmllint disable unqualified
    Component {
        id: rowCell

        BrowserRowCell {
            isStackKind: root.rowKind === BrowserRowView.Stack
            coverUris: root.coverPhotoUris
            coverSize: root.coverSize
            decodePixelSize: root.decodePixelSize
            cornerColor: root.background
            badgeCount: root.badgeCount
            title: root.title
            subtitle: root.subtitle
            mark: root.mark
        }
    }

    Component {
        id: stackCell

        StackRowView {
            coverUri: root.coverPhotoUris.length > 0 ? root.coverPhotoUris[0] : ""
            coverSize: root.coverSize
            decodePixelSize: root.decodePixelSize
            cornerColor: root.background
            badgeCount: root.badgeCount
            badgeMiniUris: root.badgeMiniUris
            title: root.title
            subtitle: root.subtitle
            checked: root.mark === RowCellLayout.Ranked
        }
    }

    Component {
        id: singleCell

        SinglePhotoCell {
            coverUri: root.coverPhotoUris.length > 0 ? root.coverPhotoUris[0] : ""
            coverSize: root.coverSize
            decodePixelSize: root.decodePixelSize
            cornerColor: root.background
            dateText: root.subtitle
            fullyRanked: root.mark === RowCellLayout.Ranked
        }
    }

    Component {
        id: menuComponent

        Menu {
            id: menu
            objectName: "rowMenu"
            onClosed: {
                if (root.openMenu === menu)
                    root.openMenu = null
                menu.destroy()
            }

            MenuItem {
                objectName: "rowMenuItem"
                text: root.menuLabel
                icon.source: root.menuSymbol.length > 0 ? "image://symbol/" + Theme.primaryText.toString().substring(1)
                                                          + "/none/" + root.menuSymbol : ""
                onTriggered: root.menuTriggered()
            }
        }
    }
    // qmllint enable unqualified
}
