pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelloquintar.Common
import Pelloquintar.Review

// The compare screen of one stack, always dark: a header with the stack's
// title and decision summary and the toolbar (undo, grid toggle, "More
// actions"), the photo stage with its zoom and the photo drag, the arrows,
// the status pill, the top overlay (grid button, details, edit and reveal)
// and the rank coach; the rating plate under a focused photo; the rails
// below. Keys, swipes and trackpad scrolls reach the controller through the
// input host behind it all.
//
// Other parts of the screen plug in: `centerArea` replaces the photo area
// (given `controller`), `arrows` the navigation arrows, `details` the photo
// details of the top overlay, `rails` the decision rails under the content.
Item {
    id: root

    required property StackCompareController controller
    readonly property StackCompareModel model: controller.model

    property Component centerArea: null
    property Component arrows: null
    property Component details: null
    property Component rails: null

    readonly property string focusedURI: model.focusedMember
    readonly property bool singlePhotoMode: model.centerMode === "flip"
    readonly property bool multiplePhotos: model.members.length >= 2
    readonly property bool sliding: controller.decisionSlideActive
    // The window's title (no subtitle on this desktop: the header shows it).
    readonly property string windowTitle: controller.title

    // Escape in the grid, or on a one-photo stack.
    signal dismissRequested
    // The edit and reveal buttons, when no details part handles them.
    signal editRequested(string uri)
    signal revealRequested(string uri)

    // As a click on its button does.
    function openMoreActions() {
        moreMenu.open()
    }

    readonly property color chipFill: Qt.rgba(0.17, 0.17, 0.18, 0.85)
    readonly property color chipText: "#f2f2f7"
    readonly property color secondaryChipText: "#aeaeb2"

    WhatsThisScope {
        id: whatsThis
    }

    Connections {
        target: root.controller
        function onDismissRequested() {
            root.dismissRequested()
        }
    }

    Component.onCompleted: {
        controller.helpState = HelpState
        controller.appear()
        whatsThis.refresh()
        inputHost.claimFocus()
    }
    // The controller may already be gone when a new stack replaced it.
    Component.onDestruction: {
        if (controller !== null)
            controller.disappear()
    }

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        color: root.model.allMembersRated ? Theme.stageAllRatedBackground : Theme.stageBackground
    }

    // Behind everything: it takes no clicks.
    StackCompareInputHost {
        id: inputHost
        objectName: "inputHost"
        anchors.fill: content
        controller: root.controller
        photoNavEnabled: root.controller.photoNavEnabled
        rateSwipeEnabled: root.controller.rateSwipeEnabled
    }

    ToolBar {
        id: header
        objectName: "header"
        anchors.left: parent.left
        anchors.right: parent.right
        palette.window: "#1c1c1e"
        palette.windowText: root.chipText
        palette.button: "#2c2c2e"
        palette.buttonText: root.chipText
        palette.text: root.chipText
        palette.base: "#1c1c1e"
        palette.highlight: Theme.accent
        palette.highlightedText: "white"
        palette.mid: "#3a3a3c"
        palette.light: "#48484a"
        palette.dark: "#000000"

        background: Rectangle {
            color: "#1c1c1e"
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: "#38383a"
            }
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 8
            spacing: 6

            Column {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                Text {
                    objectName: "title"
                    width: parent.width
                    text: root.controller.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Theme.headline
                    color: root.chipText
                }
                Text {
                    objectName: "subtitle"
                    width: parent.width
                    text: root.controller.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Theme.footnote
                    color: root.secondaryChipText
                }
            }

            RatingUndoToolbarButton {
                objectName: "undoButton"
                undoStack: root.controller.undoStack
                onActivated: root.controller.undoLastRating()
            }

            ToolButton {
                id: gridToggle
                objectName: "gridToggle"
                // Says the mode shown; help and label the mode it switches to.
                readonly property string symbol: root.singlePhotoMode ? "rectangle" : "square.grid.2x2"
                readonly property string help: root.singlePhotoMode ? "Show all photos in a grid"
                                                                    : "Show one photo at a time"
                visible: root.multiplePhotos
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                icon.source: "image://symbol/" + root.chipText.toString().substring(1) + "/none/" + symbol
                icon.width: 18
                icon.height: 18
                icon.color: "transparent"
                ToolTip.text: help
                ToolTip.visible: hovered
                ToolTip.delay: 600
                Accessible.name: root.singlePhotoMode ? "Grid view" : "Single photo view"
                onClicked: root.controller.toggleCenterMode()
            }

            ToolButton {
                id: moreButton
                objectName: "moreActions"
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                icon.source: "image://symbol/" + root.chipText.toString().substring(1) + "/none/ellipsis.circle"
                icon.width: 18
                icon.height: 18
                icon.color: "transparent"
                ToolTip.text: "More actions"
                ToolTip.visible: hovered && !moreMenu.visible
                ToolTip.delay: 600
                Accessible.name: "More actions"
                onClicked: moreMenu.visible ? moreMenu.close() : moreMenu.open()

                Menu {
                    id: moreMenu
                    objectName: "moreActionsMenu"
                    x: moreButton.width - width
                    y: moreButton.height
                    palette.window: "#2c2c2e"
                    palette.base: "#48484a"
                    palette.text: root.chipText
                    palette.windowText: root.chipText
                    palette.buttonText: root.chipText
                    palette.highlight: Theme.accent
                    palette.highlightedText: "white"
                    palette.mid: "#48484a"
                    palette.light: "#3a3a3c"
                    palette.dark: "#000000"

                    MenuItem {
                        objectName: "zoomToSubject"
                        text: "Zoom to Subject"
                        icon.source: "image://symbol/" + (highlighted ? "ffffff" : root.chipText.toString().substring(1))
                                     + "/none/viewfinder"
                        icon.color: "transparent"
                        onTriggered: root.controller.zoomToSubject()
                    }
                    MenuItem {
                        objectName: "resetZoom"
                        text: "Reset Zoom"
                        icon.source: "image://symbol/" + (highlighted ? "ffffff" : root.chipText.toString().substring(1))
                                     + "/none/arrow.up.left.and.arrow.down.right"
                        icon.color: "transparent"
                        onTriggered: root.controller.resetZoom()
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "clearRating"
                        text: "Clear Rating"
                        icon.source: "image://symbol/" + (highlighted ? "ffffff" : root.chipText.toString().substring(1))
                                     + "/none/arrow.uturn.backward"
                        icon.color: "transparent"
                        onTriggered: root.controller.clearRating()
                    }
                    MenuSeparator {}
                    WhatsThisMenuToggle {
                        objectName: "whatsThisToggle"
                    }
                }
            }
        }
    }

    Item {
        id: content
        objectName: "content"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: railsLoader.top

        Item {
            id: centerArea
            objectName: "centerArea"
            anchors.fill: parent
            clip: true

            // The photo stage: zoom and pan of the model, and a little of the
            // vertical drag.
            Item {
                id: stage
                objectName: "photoStage"
                width: centerArea.width
                height: centerArea.height
                y: 0.12 * root.controller.navDrag.height

                Behavior on y {
                    enabled: !Theme.reduceMotion
                    SpringAnimation {
                        spring: 6
                        damping: 0.85
                    }
                }

                Item {
                    id: photoArea
                    objectName: "photoArea"
                    anchors.fill: parent

                    Loader {
                        objectName: "centerAreaSlot"
                        anchors.fill: parent
                        active: root.centerArea !== null
                        sourceComponent: root.centerArea
                    }

                    // Until a photo area of its own is plugged in: the grid of
                    // the stack's photos, or the focused photo at fit.
                    Item {
                        id: area
                        anchors.fill: parent
                        visible: root.centerArea === null
                        readonly property string focusedSource: root.focusedURI.length > 0
                                                                ? "image://thumbnail/1024/" + encodeURIComponent(root.focusedURI) : ""

                        Image {
                            id: focusedPhoto
                            objectName: "focusedPhoto"
                            anchors.fill: parent
                            anchors.margins: 12
                            visible: root.singlePhotoMode && !root.sliding && root.focusedURI.length > 0
                            source: visible ? area.focusedSource : ""
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            smooth: true
                            scale: root.model.scale
                            transform: Translate {
                                x: root.model.offset.width
                                y: root.model.offset.height
                            }
                            onStatusChanged: {
                                if (status === Image.Ready)
                                    root.controller.setFocusImage(root.focusedURI, area.focusedSource)
                            }
                        }

                        Grid {
                            id: grid
                            objectName: "photoGrid"
                            visible: !root.singlePhotoMode
                            readonly property int count: root.model.members.length
                            readonly property real gap: 8
                            readonly property real usableWidth: area.width - 24
                            readonly property real usableHeight: area.height - 24 - 70
                            columns: Math.max(1, Math.ceil(Math.sqrt(count * usableWidth / Math.max(1, usableHeight))))
                            readonly property int rowCount: Math.ceil(count / columns)
                            readonly property real cell: Math.max(40, Math.min((usableWidth - (columns - 1) * gap) / columns,
                                                                                (usableHeight - (rowCount - 1) * gap) / rowCount))
                            anchors.centerIn: parent
                            anchors.verticalCenterOffset: -20
                            spacing: gap

                            Repeater {
                                model: root.model.members
                                delegate: Item {
                                    id: cellItem
                                    required property string modelData
                                    readonly property var rating: root.model.ratings[cellItem.modelData]
                                    readonly property bool focused: cellItem.modelData === root.focusedURI
                                    width: grid.cell
                                    height: grid.cell * 0.75

                                    Image {
                                        anchors.fill: parent
                                        anchors.margins: 3
                                        source: "image://thumbnail/512/" + encodeURIComponent(cellItem.modelData)
                                        fillMode: Image.PreserveAspectFit
                                        asynchronous: true
                                        opacity: cellItem.rating === undefined ? 1 : 0.45
                                    }
                                    Rectangle {
                                        anchors.fill: parent
                                        color: "transparent"
                                        radius: 6
                                        border.width: cellItem.focused ? 3 : 0
                                        border.color: Theme.accent
                                    }
                                    Rectangle {
                                        anchors.right: parent.right
                                        anchors.bottom: parent.bottom
                                        anchors.margins: 8
                                        visible: cellItem.rating !== undefined
                                        width: 22
                                        height: 22
                                        radius: 11
                                        color: cellItem.rating === -1 ? Theme.red : cellItem.rating === 1 ? Theme.pink : Theme.green
                                        SymbolIcon {
                                            anchors.centerIn: parent
                                            size: 12
                                            name: cellItem.rating === -1 ? "xmark" : cellItem.rating === 1 ? "heart.fill" : "checkmark"
                                            color: "white"
                                        }
                                    }
                                    TapHandler {
                                        onTapped: root.controller.openPhoto(cellItem.modelData)
                                    }
                                }
                            }
                        }
                    }
                }

                PhotoNavSwipe {
                    controller: root.controller
                }
            }

            DecisionSlideOverlay {
                objectName: "decisionSlide"
                anchors.fill: parent
                anchors.margins: 12
                controller: root.controller
            }

            Loader {
                objectName: "arrowsLayer"
                anchors.fill: parent
                active: root.arrows !== null
                visible: root.controller.navigationArrowsShown
                sourceComponent: root.arrows
            }

            Item {
                // Until arrows of their own are plugged in: previous and next,
                // between photos one at a time, between stacks in the grid.
                objectName: "defaultArrows"
                anchors.fill: parent
                visible: root.arrows === null && root.controller.navigationArrowsShown
                Repeater {
                    model: [-1, 1]
                    delegate: AbstractButton {
                        id: arrow
                        required property int modelData
                        objectName: arrow.modelData < 0 ? "previousArrow" : "nextArrow"
                        anchors.verticalCenter: parent.verticalCenter
                        x: arrow.modelData < 0 ? 10 : parent.width - width - 10
                        width: 36
                        height: 36
                        focusPolicy: Qt.NoFocus
                        contentItem: SymbolIcon {
                            size: 36
                            name: arrow.modelData < 0 ? "chevron.left.circle.fill" : "chevron.right.circle.fill"
                            color: root.chipText
                            secondaryColor: root.chipFill
                            opacity: arrow.pressed ? 0.7 : 1
                        }
                        Accessible.name: (arrow.modelData < 0 ? "Previous " : "Next ") + (root.singlePhotoMode ? "photo" : "stack")
                        onClicked: root.singlePhotoMode ? root.controller.stepFocus(arrow.modelData)
                                                        : root.controller.swipeFocus(arrow.modelData)
                    }
                }
            }

            // Takes no clicks: the photo beneath stays reachable.
            Rectangle {
                id: statusPill
                objectName: "statusPill"
                visible: root.model.statusMessage.length > 0
                enabled: false
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                anchors.topMargin: 10
                width: statusText.implicitWidth + 24
                height: statusText.implicitHeight + 12
                radius: height / 2
                color: root.chipFill
                Text {
                    id: statusText
                    objectName: "statusText"
                    anchors.centerIn: parent
                    text: root.model.statusMessage
                    textFormat: Text.PlainText
                    font: Theme.weighted(Theme.footnote, Font.Medium)
                    color: root.chipText
                }
            }

            Column {
                id: topOverlay
                objectName: "topOverlay"
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 10
                spacing: 6

                Row {
                    spacing: 6

                    // Returns to the grid; in the grid it only tells where
                    // the focused photo stands.
                    AbstractButton {
                        id: gridButton
                        objectName: "gridButton"
                        readonly property bool clickable: root.singlePhotoMode && !root.sliding
                        readonly property string position: root.model.focusIndex >= 0 && root.focusedURI.length > 0
                                                           ? (root.model.focusIndex + 1) + " / " + root.model.railMembers.length
                                                           : ""
                        visible: root.multiplePhotos
                        focusPolicy: Qt.NoFocus
                        hoverEnabled: true
                        leftPadding: 10
                        rightPadding: 10
                        implicitWidth: implicitContentWidth + leftPadding + rightPadding
                        implicitHeight: 30
                        ToolTip.text: "Back to the grid of all photos"
                        ToolTip.visible: hovered && clickable
                        ToolTip.delay: 600
                        Accessible.name: root.controller.title + " · " + root.model.members.length + " photos"
                        Accessible.description: root.singlePhotoMode ? "Shows all photos in a grid" : ""
                        background: Rectangle {
                            radius: height / 2
                            color: root.chipFill
                            opacity: gridButton.pressed ? 0.7 : 1
                        }
                        contentItem: Row {
                            spacing: 6
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "square.stack.3d.down.right"
                                size: 15
                                color: root.chipText
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: text.length > 0
                                text: gridButton.position
                                textFormat: Text.PlainText
                                font: Theme.weighted(Theme.footnote, Font.Medium)
                                color: root.chipText
                            }
                        }
                        onClicked: {
                            if (clickable)
                                root.controller.showGrid()
                        }
                    }

                    Loader {
                        objectName: "detailsSlot"
                        active: root.details !== null
                        sourceComponent: root.details
                    }

                    CompareChipButton {
                        objectName: "editButton"
                        visible: !root.sliding && root.controller.focusedPhotoSource === "library"
                        text: "Edit"
                        symbol: "slider.horizontal.3"
                        help: "Edit this photo in your image editor"
                        accessibleName: "Edit photo"
                        accessibleHint: "Opens this photo in your image editor for editing"
                        fill: root.chipFill
                        foreground: root.chipText
                        onClicked: root.editRequested(root.focusedURI)
                    }

                    CompareChipButton {
                        objectName: "revealButton"
                        visible: !root.sliding && root.controller.focusedPhotoSource === "folder"
                        text: "Show in File Manager"
                        symbol: "folder"
                        help: "Reveal this photo's file in the file manager"
                        accessibleName: "Show in File Manager"
                        accessibleHint: "Reveals this photo's file in the file manager"
                        fill: root.chipFill
                        foreground: root.chipText
                        onClicked: root.revealRequested(root.focusedURI)
                    }
                }
            }

            CompareActionChrome {
                id: ratingBar
                objectName: "ratingBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                visible: root.singlePhotoMode && root.focusedURI.length > 0
                currentRating: root.model.ratings[root.focusedURI]
                plateOpacity: 0.7
                material: "#1f1f21"
                whatsThisActive: whatsThis.active
                onTriggered: (action, rating) => root.controller.rateFocusedPhoto(rating, Qt.size(0, 0))
            }

            CoachCard {
                objectName: "rankCoach"
                visible: root.controller.showRankCoach
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 76
                containerWidth: parent.width - 32
                title: "Rank this stack"
                bodyText: "2 Keep · 1 Reject · 3 Favorite. Commit is on the bottom rail when you are ready."
                compact: true
                onDismiss: root.controller.dismissRankCoach()
            }
        }

        WhatsThisTapToDismiss {
            active: whatsThis.active
        }
    }

    Loader {
        id: railsLoader
        objectName: "railsSlot"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: active ? implicitHeight : 0
        active: root.rails !== null
        sourceComponent: root.rails
    }

    RejectDestinationSheet {
        objectName: "destinationSheet"
        controller: root.controller
    }
}
