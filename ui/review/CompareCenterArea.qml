pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Review

// The middle of the compare screen: in the grid, the undecided photos as
// tiles (the focused one outlined in the accent colour, the recommended one
// half as strongly and marked with a star badge that stays when the focus
// outlines it); over it the photo layer the controller names: the
// focused photo's pane (kept, invisible and without hits, while the grid
// shows), the status panel of a finished stack, nothing, or a plain canvas
// (which is what stands behind a sliding photo). Rating plates sit at the
// bottom of the grid and under the single photo.
//
// The plates are made from `ratingPlate` (the screen's CompareActionChrome:
// the properties `currentRating`, undefined when undecided, and
// `plateOpacity`, and the signal `triggered(action, rating)`); without one
// there is no plate. A screen that places its own plate under the single
// photo turns `showsSinglePhotoPlate` off.
Item {
    id: root

    required property StackCompareController controller
    readonly property StackCompareModel model: controller.model
    // The time and location chips are shown above: the grid starts lower.
    property bool metadataVisible: false
    property Component ratingPlate: null
    property bool showsSinglePhotoPlate: true
    // The single photo's rating badge from the top (below the screen's chips).
    property real badgeTop: 10

    readonly property string photoLayer: controller.center.centerPhotoLayer
    readonly property bool gridMode: model.centerMode === "grid"
    readonly property string focusedURI: model.rail.focusedMember
    // The pane's photo: the focused one, or the next one behind a slide.
    readonly property string shownURI: controller.center.shownPhotoURI
    readonly property color canvasColor: model.allMembersRated ? Theme.stageAllRatedBackground
                                                               : Theme.stageBackground
    // The focused picture's size once loaded, for the zoom's aspect ratio.
    readonly property size focusedPictureSize: pane.pictureSize
    // Where the shown picture lies in the area while fitted (before the
    // zoom); empty until it has loaded.
    readonly property rect shownPictureRect: pane.loaded ? pane.paintedRect : Qt.rect(0, 0, 0, 0)

    function ratingTitle(rating) {
        switch (rating) {
        case Rating.Reject:
            return "Reject"
        case Rating.Keep:
            return "Keep"
        case Rating.Favorite:
            return "Favorite"
        }
        return ""
    }
    function ratingStyle(rating) {
        switch (rating) {
        case Rating.Reject:
            return "reject"
        case Rating.Keep:
            return "keep"
        case Rating.Favorite:
            return "favorite"
        }
        return "secondary"
    }
    function rate(rating) {
        root.controller.rateFocusedPhoto(rating, Qt.size(0, 0))
    }

    // A rating plate at the bottom: its buttons rate the focused photo.
    component PlateSlot: Loader {
        id: slot
        // The choice the plate marks; undefined for none.
        property var rating: undefined

        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        sourceComponent: root.ratingPlate
        onLoaded: {
            item.plateOpacity = 0.7
            // A folder photo's Reject speaks of the Trash or a folder.
            if ("folderPhoto" in item)
                item.folderPhoto = Qt.binding(() => root.controller.screen.focusedPhotoSource === "folder")
        }

        Binding {
            target: slot.item
            property: "currentRating"
            value: slot.rating
            when: slot.item !== null
        }

        Connections {
            target: slot.item
            ignoreUnknownSignals: true
            function onTriggered(action, rating) {
                root.rate(rating)
            }
        }
    }

    // ---- The grid layer.
    Rectangle {
        id: gridLayer
        objectName: "gridLayer"
        anchors.fill: parent
        visible: root.controller.center.gridLayerShown
        color: root.canvasColor

        readonly property real innerWidth: Math.max(0, width - 24)
        readonly property var columns: CompareCenterLayout.gridColumns(innerWidth)
        // A stack of fewer photos than columns stands centred, not at the left.
        readonly property int shownColumns: Math.max(1, Math.min(columns.count, root.model.rail.railMembers.length))
        readonly property real gridWidth: shownColumns * columns.width + (shownColumns - 1) * CompareCenterLayout.spacing

        // A tap beside the tiles opens the focused photo.
        TapHandler {
            onTapped: root.controller.openFocusedPhoto()
        }

        GridView {
            id: grid
            objectName: "photoGrid"
            x: 12 + (gridLayer.innerWidth - gridLayer.gridWidth) / 2
            width: gridLayer.gridWidth + CompareCenterLayout.spacing
            height: parent.height
            topMargin: root.metadataVisible ? 76 : 44
            bottomMargin: 76
            cellWidth: gridLayer.columns.width + CompareCenterLayout.spacing
            cellHeight: gridLayer.columns.width + CompareCenterLayout.spacing
            model: UriListModel {
                uris: gridLayer.visible ? root.model.rail.railMembers : []
            }
            interactive: contentHeight + topMargin + bottomMargin > height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                visible: grid.interactive
                policy: ScrollBar.AlwaysOn
            }

            TapHandler {
                onTapped: root.controller.openFocusedPhoto()
            }

            delegate: Item {
                id: cell

                required property string uri
                readonly property bool focused: uri === root.focusedURI
                readonly property bool best: uri === root.controller.center.bestPickURI

                width: grid.cellWidth
                height: grid.cellHeight

                MouseArea {
                    id: tile
                    objectName: "tile"
                    readonly property real borderWidth: cell.focused ? 3 : cell.best ? 1.5 : 0
                    readonly property bool focusedTile: cell.focused

                    width: gridLayer.columns.width
                    height: width
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.controller.openPhoto(cell.uri)

                    Accessible.role: Accessible.Button
                    Accessible.name: tile.fileGone ? "Photo whose file is gone"
                                     : tile.unreadable ? "Photo that can't be read"
                                     : cell.best ? "Recommended photo" : "Photo"
                    Accessible.description: "Opens this photo full size for a closer look"
                    Accessible.selected: cell.focused
                    Accessible.onPressAction: root.controller.openPhoto(cell.uri)
                    ToolTip.visible: containsMouse
                    ToolTip.delay: 600
                    ToolTip.text: "Open this photo (Return)"

                    // A photo without a picture comes as one transparent pixel.
                    readonly property bool unreadable: picture.status === Image.Error
                                                       || (picture.status === Image.Ready && picture.implicitWidth <= 1)
                    readonly property bool fileGone: unreadable && root.controller.details.isFileGone(cell.uri)

                    Rectangle {
                        anchors.fill: parent
                        color: Qt.rgba(1, 1, 1, 0.08)
                        visible: picture.status !== Image.Ready || tile.unreadable
                        radius: 8
                    }
                    Image {
                        id: picture
                        anchors.fill: parent
                        source: "image://thumbnail/360/" + encodeURIComponent(cell.uri)
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        smooth: true
                    }
                    // A photo that gives no picture says so, light on the
                    // stage, which is dark in both appearances.
                    Column {
                        objectName: "unreadableTile"
                        anchors.centerIn: parent
                        width: parent.width - 12
                        spacing: 4
                        visible: tile.unreadable

                        SymbolIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: "exclamationmark.triangle"
                            size: 22
                            color: Qt.rgba(1, 1, 1, 0.7)
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            text: tile.fileGone ? "File gone" : "Can't be read"
                            textFormat: Text.PlainText
                            font: Theme.caption
                            color: Qt.rgba(1, 1, 1, 0.7)
                        }
                    }
                    // The software renderer cannot mask with a rounded shape:
                    // a ring in the canvas colour covers the corners.
                    Item {
                        anchors.fill: parent
                        clip: true
                        Rectangle {
                            readonly property real ring: 9
                            x: -ring
                            y: -ring
                            width: parent.width + 2 * ring
                            height: parent.height + 2 * ring
                            radius: 8 + ring
                            color: "transparent"
                            border.width: ring
                            border.color: root.canvasColor
                            antialiasing: true
                        }
                    }
                    // The recommendation, whatever the focus draws.
                    RecommendedBadge {
                        objectName: "recommendedBadge"
                        visible: cell.best
                        compact: true
                        x: 8
                        y: 8
                        Accessible.ignored: true
                    }
                    Rectangle {
                        objectName: "tileBorder"
                        anchors.fill: parent
                        visible: tile.borderWidth > 0
                        radius: 8
                        color: "transparent"
                        border.width: tile.borderWidth
                        border.color: cell.focused ? Theme.accent : Theme.withAlpha(Theme.accent, 0.5)
                        antialiasing: true
                    }
                }
            }
        }

        PlateSlot {
            objectName: "gridPlate"
            active: gridLayer.visible && root.ratingPlate !== null
        }
    }

    // ---- The photo layer.
    ZoomablePhotoPane {
        id: pane
        objectName: "focusedPane"
        anchors.fill: parent
        readonly property var rating: root.model.ratings[root.shownURI]

        visible: root.photoLayer === "pane"
        opacity: root.gridMode ? 0 : 1
        enabled: !root.gridMode
        Accessible.ignored: root.gridMode
        uri: visible ? root.shownURI : ""
        title: root.ratingTitle(rating)
        badgeStyle: root.ratingStyle(rating)
        badgeTop: root.badgeTop
        maxPixelSize: 1024
        zoomModel: root.model
        fileGone: unreadable && root.controller.details.isFileGone(uri)
        onImageLoaded: source => root.controller.presentation.setFocusImage(uri, source)
    }

    DecisionStatusPanel {
        objectName: "statusPanel"
        anchors.centerIn: parent
        width: Math.min(parent.width, 480)
        visible: root.photoLayer === "statusPanel"
        controller: root.controller
    }

    Rectangle {
        objectName: "canvas"
        anchors.fill: parent
        visible: root.photoLayer === "canvas"
        color: root.canvasColor
    }

    PlateSlot {
        objectName: "singlePhotoPlate"
        active: root.showsSinglePhotoPlate && root.controller.center.singlePhotoPlateShown && root.ratingPlate !== null
        rating: pane.rating
    }
}
