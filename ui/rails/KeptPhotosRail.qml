pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Pelloquintar.Common
import Pelloquintar.Rails

// The strip of the photos kept (green check) or kept as favourites (pink
// heart) in the current scope: the header that opens the Kept sheet, then at
// most 24 photos, each with its undo badge, and a "+N" tile counting the
// rest. It keeps no decisions: the host gives the photos with their ratings
// and answers undo(uri) and open().
Rectangle {
    id: root

    required property DecisionAssetListModel assets
    property string scopeNoun: "group"
    property bool dark: Theme.dark
    property bool undoEnabled: true
    // The screen's What's-This copy, and its text for the header.
    property bool whatsThisActive: false
    property string whatsThisText: qsTr("Stay in your library — undo from here")

    // Take the keep back.
    signal undo(string uri)
    // Open the Kept sheet.
    signal open

    readonly property int count: assets ? assets.count : 0
    readonly property real thumb: 48

    color: colors.background
    implicitWidth: 640
    implicitHeight: row.implicitHeight + 16

    Accessible.role: Accessible.Grouping
    Accessible.name: RailTexts.keptRailName(count)

    RailPalette {
        id: colors
        dark: root.dark
    }

    // The photos drawn: the first 24 of the host's list.
    DecisionAssetListModel {
        id: shown
        source: root.assets
        limit: RailTexts.maxRenderedKeptThumbs
    }

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10

        RailHeader {
            objectName: "header"
            Layout.alignment: Qt.AlignVCenter
            title: qsTr("Kept")
            scopeLine: RailTexts.scopeLine(root.count, root.scopeNoun)
            help: RailTexts.keptHelp(root.count)
            whatsThisText: root.whatsThisText
            whatsThisEdge: Qt.BottomEdge
            whatsThisActive: root.whatsThisActive
            colors: colors
            onClicked: root.open()
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: root.thumb + 8

            EmptySlots {
                objectName: "emptySlots"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.count === 0
                colors: colors
            }

            ListView {
                id: strip
                objectName: "strip"

                anchors.fill: parent
                visible: root.count > 0
                orientation: ListView.Horizontal
                // Cells are made as they scroll into view, none ahead of it: the
                // rails fill with the screen's first layout, and a cell ahead costs
                // as much as one that shows. A cell just before the view is made
                // too: its undo badge overhangs into it.
                cacheBuffer: 0
                displayMarginBeginning: 4
                spacing: 6
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: shown

                RailWheelScroll {
                    flickable: strip
                }

                delegate: Item {
                    id: cell

                    required property string uri
                    required property bool isFavorite
                    readonly property color mark: isFavorite ? colors.pink : colors.green

                    width: root.thumb + 4
                    height: root.thumb + 8

                    Accessible.role: Accessible.Grouping
                    Accessible.name: RailTexts.keptCellName(isFavorite)

                    RailThumbnail {
                        id: photo
                        x: 4
                        y: 4
                        width: root.thumb
                        height: root.thumb
                        uri: cell.uri
                        pixelSize: 120
                        radius: 6
                        cornerColor: colors.background
                        placeholderColor: colors.placeholder
                        borderColor: Qt.rgba(cell.mark.r, cell.mark.g, cell.mark.b, 0.55)
                        borderWidth: 1
                    }

                    KeptBadge {
                        objectName: "badge"
                        x: photo.x - 3
                        y: photo.y + photo.height - height + 3
                        favorite: cell.isFavorite
                        size: 14
                        green: colors.green
                        pink: colors.pink
                    }

                    DecisionThumbUndoButton {
                        objectName: "undo"
                        x: cell.width + 4 - width
                        y: 0
                        fontSize: 18
                        enabled: root.undoEnabled
                        help: "Undo Keep — return to review"
                        accessibilityLabel: RailTexts.keptUndoName(cell.isFavorite)
                        accessibilityHint: "Returns this photo to the review queue"
                        onClicked: root.undo(cell.uri)
                    }
                }

                // The tile counting the photos not drawn closes the row; it
                // lies in the scrolled content, after the last cell.
                rightMargin: shown.hiddenCount > 0 ? spacing + 4 + root.thumb : 4

                Rectangle {
                    objectName: "overflowTile"
                    parent: strip.contentItem
                    visible: shown.hiddenCount > 0
                    x: strip.originX + strip.contentWidth + strip.spacing + 4
                    y: 4
                    width: root.thumb
                    height: root.thumb
                    radius: 6
                    color: Qt.rgba(colors.secondaryText.r, colors.secondaryText.g, colors.secondaryText.b, 0.15)

                    Accessible.role: Accessible.StaticText
                    Accessible.name: RailTexts.overflowName(shown.hiddenCount)

                    Text {
                        objectName: "overflowText"
                        anchors.centerIn: parent
                        text: RailTexts.overflowText(shown.hiddenCount)
                        font: Theme.weighted(Theme.caption, Font.DemiBold)
                        color: colors.secondaryText
                    }
                }
            }
        }
    }
}
