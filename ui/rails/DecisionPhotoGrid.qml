pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Rails

// The body of a Kept or Rejected sheet: the grid of square tiles, centred,
// as many columns of at least 100 as fit in the width less 16 on each side,
// each tile up to 160, 8 between tiles; or the empty state 40 below the top.
Item {
    id: area

    required property DecisionAssetListModel assets
    property bool showsBadges: false
    property bool undoEnabled: true
    property string undoHelp
    property string undoHint
    // The undo button's spoken name, for a favourite and for another photo.
    property string undoLabel
    property string favoriteUndoLabel: undoLabel
    property string emptyTitle
    property string emptySymbol
    property string emptyDescription
    property real minTile: 100
    property real maxTile: 160
    property real gap: 8

    signal undo(string uri)

    readonly property int count: assets ? assets.count : 0

    clip: true

    UnavailableStateView {
        objectName: "emptyState"
        visible: area.count === 0
        anchors.top: parent.top
        anchors.topMargin: 40
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width
        height: implicitHeight
        title: area.emptyTitle
        systemImage: area.emptySymbol
        description: area.emptyDescription
    }

    GridView {
        id: grid
        objectName: "grid"

        readonly property real padding: 16
        readonly property real gap: area.gap
        readonly property real available: area.width - 2 * padding
        readonly property int columns: Math.max(1, Math.floor((available + gap) / (area.minTile + gap)))
        readonly property real tile: Math.max(1, Math.min(area.maxTile, (available - (columns - 1) * gap) / columns))

        visible: area.count > 0
        // Each cell holds its tile with half the gap around it.
        x: (area.width - width) / 2
        width: columns * cellWidth
        height: area.height
        topMargin: padding - gap / 2
        bottomMargin: padding - gap / 2
        cellWidth: tile + gap
        cellHeight: tile + gap
        model: area.assets
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.vertical: ScrollBar {
            parent: area
            x: area.width - width
            height: area.height
            policy: ScrollBar.AsNeeded
        }

        delegate: Item {
            id: cell

            required property string uri
            required property bool isFavorite

            width: grid.cellWidth
            height: grid.cellHeight

            Item {
                objectName: "tile"
                x: grid.gap / 2
                y: grid.gap / 2
                width: grid.tile
                height: grid.tile

                RailThumbnail {
                    anchors.fill: parent
                    uri: cell.uri
                    pixelSize: 320
                    radius: 8
                    cornerColor: Theme.screenBackground
                    placeholderColor: Theme.separator
                }

                KeptBadge {
                    objectName: "badge"
                    visible: area.showsBadges
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    anchors.margins: 6
                    favorite: cell.isFavorite
                    size: 18
                    shadow: false
                }

                DecisionThumbUndoButton {
                    objectName: "undo"
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 2
                    width: 44
                    height: 44
                    fontSize: 18
                    enabled: area.undoEnabled
                    help: area.undoHelp
                    accessibilityLabel: cell.isFavorite ? area.favoriteUndoLabel : area.undoLabel
                    accessibilityHint: area.undoHint
                    onClicked: area.undo(cell.uri)
                }
            }
        }
    }
}
