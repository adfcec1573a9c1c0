pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelloquintar.Common
import Pelloquintar.Rails
import Pelloquintar.Review

// The compare screen of one stack, always dark: a header with the stack's
// title and decision summary and the toolbar (undo, grid toggle, "More
// actions"), the photo stage with its zoom and the photo drag, the arrows,
// the status pill, the top overlay (grid button, details, edit and reveal)
// and the rank coach; the rating plate under a focused photo; all of it
// between the Kept rail above and the Rejected rail below, always dark, when
// the controller has rails. Keys, swipes and trackpad scrolls reach the
// controller through the input host behind the content.
Item {
    id: root

    required property StackCompareController controller
    readonly property StackCompareModel model: controller.model

    readonly property string focusedURI: model.rail.focusedMember
    readonly property bool singlePhotoMode: model.centerMode === "flip"
    readonly property bool multiplePhotos: model.members.length >= 2
    readonly property bool sliding: controller.presentation.decisionSlideActive
    // The window's title (no subtitle on this desktop: the header shows it).
    readonly property string windowTitle: controller.screen.title

    // Escape in the grid, or on a one-photo stack.
    signal dismissRequested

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
        if (controller.rails !== null)
            railsHost = railsHostComponent.createObject(root)
        controller.screen.helpState = HelpState
        controller.screen.appear()
        whatsThis.refresh()
        inputHost.claimFocus()
    }
    // The controller may already be gone when a new stack replaced it.
    Component.onDestruction: {
        if (root.controller)
            root.controller.screen.disappear()
    }

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        color: root.model.allMembersRated ? Theme.stageAllRatedBackground : Theme.stageBackground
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
            anchors.leftMargin: 6
            anchors.rightMargin: 8
            spacing: 6

            // Out of the review, to the list (Escape does it from the grid).
            ReviewBackButton {
                objectName: "backButton"
                Layout.alignment: Qt.AlignVCenter
                tint: Theme.accent
                onClicked: root.controller.commands.leave()
            }

            Column {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                Text {
                    objectName: "title"
                    width: parent.width
                    text: root.controller.screen.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Theme.headline
                    color: root.chipText
                }
                Text {
                    objectName: "subtitle"
                    width: parent.width
                    text: root.controller.screen.subtitle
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

            WhatsThisToolButton {
                id: gridToggle
                objectName: "gridToggle"
                // Says the mode shown; help and label the mode it switches to.
                visible: root.multiplePhotos
                symbol: root.singlePhotoMode ? "rectangle" : "square.grid.2x2"
                text: root.singlePhotoMode ? "Grid view" : "Single photo view"
                help: root.singlePhotoMode ? "Show all photos in a grid" : "Show one photo at a time"
                tint: root.chipText
                symbolSize: 18
                whatsThisActive: whatsThis.active
                onClicked: root.controller.commands.toggleCenterMode()
            }

            WhatsThisToolButton {
                id: moreButton
                objectName: "moreActions"
                symbol: "ellipsis.circle"
                text: "More actions"
                help: moreMenu.visible ? "" : "More actions"
                tint: root.chipText
                symbolSize: 18
                whatsThisActive: whatsThis.active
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
                        onTriggered: root.controller.commands.zoomToSubject()
                    }
                    MenuItem {
                        objectName: "resetZoom"
                        text: "Reset Zoom"
                        icon.source: "image://symbol/" + (highlighted ? "ffffff" : root.chipText.toString().substring(1))
                                     + "/none/arrow.up.left.and.arrow.down.right"
                        icon.color: "transparent"
                        onTriggered: root.controller.commands.resetZoom()
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "clearRating"
                        text: "Clear Rating"
                        icon.source: "image://symbol/" + (highlighted ? "ffffff" : root.chipText.toString().substring(1))
                                     + "/none/arrow.uturn.backward"
                        icon.color: "transparent"
                        onTriggered: root.controller.commands.clearRating()
                    }
                    MenuSeparator {}
                    WhatsThisMenuToggle {
                        objectName: "whatsThisToggle"
                    }
                }
            }
        }
    }

    // The rails around the content, made once the screen is (the controller's
    // rails never change); the screen's own commit-coach rule and What's-This
    // copy reach them.
    property ScopedDecisionRailsHost railsHost: null

    Component {
        id: railsHostComponent
        ScopedDecisionRailsHost {
            objectName: "railsHost"
            anchors.top: header.bottom
            anchors.left: root.left
            anchors.right: root.right
            anchors.bottom: root.bottom
            controller: root.controller.rails
            whatsThisActive: whatsThis.active
            suppressCommitCoach: root.controller.screen.suppressCommitCoach
        }
    }

    // Where the content stands without rails.
    Item {
        id: contentFrame
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    Item {
        id: content
        objectName: "content"
        parent: root.railsHost !== null ? root.railsHost.contentItem : contentFrame
        anchors.fill: parent

        // Behind everything: it takes no clicks.
        StackCompareInputHost {
            id: inputHost
            objectName: "inputHost"
            anchors.fill: parent
            controller: root.controller
            photoNavEnabled: root.controller.screen.photoNavEnabled
            rateSwipeEnabled: root.controller.screen.rateSwipeEnabled
        }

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
                y: 0.12 * root.controller.presentation.navDrag.height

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

                    MagnifiedContent {
                        id: magnified
                        objectName: "magnifiedContent"
                        anchors.fill: parent
                        model: root.model
                        allowsPan: root.singlePhotoMode
                        imageSize: centerContent.focusedPictureSize
                        onPinchStarted: root.controller.commands.handlePinchStarted()

                        // The plate under the single photo is the screen's
                        // own (ratingBar); the grid's plate is made here.
                        CompareCenterArea {
                            id: centerContent
                            objectName: "compareCenterArea"
                            anchors.fill: parent
                            controller: root.controller
                            showsSinglePhotoPlate: false
                            // Below the grid button and the detail chips.
                            badgeTop: topOverlay.y + topOverlay.height + 8
                            // Parented, so it goes with the screen: a
                            // component the script engine owns outlived
                            // every screen until the engine's last sweep.
                            ratingPlate: Qt.createComponent("CompareStagePlate.qml", Component.PreferSynchronous,
                                                            centerContent)
                        }
                    }
                }

                PhotoNavSwipe {
                    controller: root.controller
                }

                // The photo the keys act on, ringed while they come to the
                // review: the picture as zoomed, within the stage.
                Rectangle {
                    objectName: "photoFocusRing"
                    readonly property rect picture: centerContent.shownPictureRect
                    readonly property real zoom: magnified.shownScale
                    readonly property real ringLeft: Math.max(0, viewX(picture.x))
                    readonly property real ringTop: Math.max(0, viewY(picture.y))
                    readonly property real ringRight: Math.min(stage.width, viewX(picture.x + picture.width))
                    readonly property real ringBottom: Math.min(stage.height, viewY(picture.y + picture.height))
                    function viewX(px: real): real {
                        return stage.width / 2 + (px - stage.width / 2) * zoom + magnified.shownX
                    }
                    function viewY(py: real): real {
                        return stage.height / 2 + (py - stage.height / 2) * zoom + magnified.shownY
                    }

                    visible: root.singlePhotoMode && inputHost.hasKeys && centerContent.photoLayer === "pane"
                             && picture.width > 0 && ringRight > ringLeft && ringBottom > ringTop
                    x: ringLeft
                    y: ringTop
                    width: ringRight - ringLeft
                    height: ringBottom - ringTop
                    color: "transparent"
                    border.width: Theme.focusRingWidth
                    border.color: Theme.focusRing
                    enabled: false
                }
            }

            DecisionSlideOverlay {
                objectName: "decisionSlide"
                anchors.fill: parent
                anchors.margins: 12
                controller: root.controller
            }

            StackNavigationButtons {
                objectName: "navigationButtons"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                controller: root.controller
                visible: root.controller.screen.navigationArrowsShown
            }

            // Takes no clicks: the photo beneath stays reachable. Below the
            // top overlay, whose chips would hide it.
            Rectangle {
                id: statusPill
                objectName: "statusPill"
                visible: root.model.statusMessage.length > 0
                enabled: false
                z: 1
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: topOverlay.bottom
                anchors.topMargin: 8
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
                        visible: root.multiplePhotos
                        focusPolicy: Qt.NoFocus
                        hoverEnabled: true
                        padding: 0
                        ToolTip.text: "Back to the grid of all photos"
                        ToolTip.visible: hovered && clickable
                        ToolTip.delay: 600
                        Accessible.name: root.controller.screen.title + " · " + root.model.members.length + " photos"
                        Accessible.description: root.singlePhotoMode ? "Shows all photos in a grid" : ""
                        background: null
                        contentItem: StackPositionChip {
                            objectName: "positionChip"
                            details: root.controller.details
                            opacity: gridButton.pressed ? 0.7 : 1
                        }
                        onClicked: {
                            if (clickable)
                                root.controller.commands.showGrid()
                        }
                    }

                    // The photo shown is the recommended one.
                    RecommendedBadge {
                        objectName: "recommendedChip"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.singlePhotoMode && root.multiplePhotos && centerContent.photoLayer === "pane"
                                 && centerContent.shownURI.length > 0
                                 && centerContent.shownURI === root.controller.center.bestPickURI
                    }

                    // The focused photo's date, place and way out (edit or reveal).
                    PhotoDetailChips {
                        objectName: "photoDetailChips"
                        visible: !root.sliding
                        details: root.controller.details
                    }
                }
            }

            CompareActionChrome {
                id: ratingBar
                objectName: "ratingBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                visible: root.controller.center.singlePhotoPlateShown
                currentRating: root.model.ratings[root.focusedURI]
                plateOpacity: 0.7
                material: "#1f1f21"
                whatsThisActive: whatsThis.active
                folderPhoto: root.controller.screen.focusedPhotoSource === "folder"
                onTriggered: (action, rating) => root.controller.rateFocusedPhoto(rating, Qt.size(0, 0))
            }

            CoachCard {
                objectName: "rankCoach"
                visible: root.controller.screen.showRankCoach
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 76
                containerWidth: parent.width - 32
                title: "Rank this stack"
                bodyText: "2 Keep · 1 Reject · 3 Favorite. Commit is on the bottom rail when you are ready."
                compact: true
                onDismiss: root.controller.screen.dismissRankCoach()
            }
        }

        WhatsThisTapToDismiss {
            active: whatsThis.active
        }
    }

    RejectDestinationSheet {
        objectName: "destinationSheet"
        controller: root.controller
    }
}
