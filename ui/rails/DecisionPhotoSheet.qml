import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Rails

// What the Kept and Rejected sheets share: a modal sheet over the window
// with "Done" and the title in its bar (and the commit button at its end
// when there are destination texts), every photo of the list in a grid of square tiles 100 to
// 160 wide with 8 between them, each with its undo badge in the corner, a
// footer line while there are photos, and the empty state when there are
// none. Tiles are made as they scroll into view.
Dialog {
    id: root

    required property DecisionAssetListModel assets
    property string footerText
    property string emptyTitle
    property string emptySymbol
    property string emptyDescription
    // Kept tiles carry the keep or favourite mark.
    property bool showsBadges: false
    property bool undoEnabled: true
    property string undoHelp
    property string undoHint
    // The undo button's spoken name, for a favourite and for another photo.
    property string undoLabel
    property string favoriteUndoLabel: undoLabel
    // With destination texts the bar ends with the commit button.
    property RejectDestinationTexts destinationTexts: null
    property bool isCommitting: false

    // Take the photo's decision back.
    signal undo(string uri)
    // The commit button was pressed.
    signal commit

    readonly property int count: assets ? assets.count : 0
    readonly property real minTile: 100
    readonly property real maxTile: 160
    readonly property real gap: 8

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.max(320, Math.min(parent.width - 80, 820)) : 640
    height: parent ? Math.max(300, Math.min(parent.height - 60, 640)) : 520
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    topPadding: 0
    bottomPadding: 0
    spacing: 0

    // A popup takes the window's colours when it is made and misses later
    // changes (the theme is applied to the window after its QML is loaded,
    // and again when the desktop turns dark): it copies them when it opens
    // and whenever they change.
    readonly property var windowPalette: Overlay.overlay ? Overlay.overlay.palette : null
    readonly property var paletteRoles: ["window", "windowText", "base", "alternateBase", "text", "button", "buttonText",
                                         "brightText", "light", "midlight", "mid", "dark", "shadow", "highlight",
                                         "highlightedText", "toolTipBase", "toolTipText", "placeholderText", "link"]

    function followWindowPalette() {
        if (!windowPalette)
            return
        for (const role of paletteRoles)
            palette[role] = windowPalette[role]
    }

    onWindowPaletteChanged: followWindowPalette()
    onAboutToShow: followWindowPalette()

    Connections {
        target: root.windowPalette
        function onChanged() {
            root.followWindowPalette()
        }
    }

    DialogKeys {
        defaultButton: doneButton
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

    header: Item {
        implicitHeight: 44

        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: 9
            color: Theme.barMaterial

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: parent.color
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.separator
        }

        Button {
            id: doneButton
            objectName: "done"
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Done")
            onClicked: root.close()

            FocusRing {
                button: doneButton
            }
        }

        Text {
            objectName: "sheetTitle"
            anchors.centerIn: parent
            text: root.title
            font: Theme.headline
            color: Theme.primaryText
        }

        SheetCommitButton {
            objectName: "sheetCommitButton"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            visible: root.destinationTexts !== null
            destinationTexts: root.destinationTexts
            count: root.count
            isCommitting: root.isCommitting
            onClicked: root.commit()
        }
    }

    footer: Item {
        visible: root.count > 0
        implicitHeight: visible ? Math.ceil(Theme.caption.pixelSize * 1.4) + 16 : 0

        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: 9
            color: Theme.barMaterial

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: parent.radius
                color: parent.color
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 1
            color: Theme.separator
        }

        Text {
            objectName: "footerText"
            anchors.centerIn: parent
            width: parent.width - 32
            text: root.footerText
            textFormat: Text.PlainText
            font: Theme.caption
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }
    }

    contentItem: DecisionPhotoGrid {
        assets: root.assets
        showsBadges: root.showsBadges
        undoEnabled: root.undoEnabled
        undoHelp: root.undoHelp
        undoHint: root.undoHint
        undoLabel: root.undoLabel
        favoriteUndoLabel: root.favoriteUndoLabel
        emptyTitle: root.emptyTitle
        emptySymbol: root.emptySymbol
        emptyDescription: root.emptyDescription
        minTile: root.minTile
        maxTile: root.maxTile
        gap: root.gap
        onUndo: uri => root.undo(uri)
    }
}
