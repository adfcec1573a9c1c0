import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.List

// One level of the drill-down list as the page's stack shows it: while a
// row of the level is pushed only a placeholder with the level's title
// (`rootTitle` at the root); otherwise a bar with the title (below the root a
// Back button that leaves the level as Escape does) and the toolbar, and
// under it the list screen, inside the rails host when the page has one:
// the scan header, the burst coach (root only) and the list pane, whose
// empty text is the level's.
Item {
    id: root

    // Null once the level has gone (a popped view waits for its removal).
    required property BrowserLevelModel level
    // A Component of an Item with a `level` property (and, when it has one,
    // a `refresh`) whose `contentItem` (or itself) holds the list screen;
    // null: the list screen alone.
    property Component railsHost: null
    // Used only when the level gives no empty text.
    property string emptyMessage: qsTr("Nothing in this selection.")
    // The application's statistics and settings sheets (Components closing
    // through their `dismiss`), and the level's refresh actions: F5 at the
    // root, and the rails' reload after a commit.
    property Component statsScreen: null
    property Component settingsScreen: null
    property LevelRefresh refresh: null
    // The list options the toolbar edits; the level's when none is given.
    property ListOptions options: null
    readonly property ListOptions shownOptions: options ?? level?.options ?? null

    readonly property alias texts: texts
    // The toolbar while there are options to edit (a closing view has none).
    readonly property Item toolbar: toolbarLoader.item as Item
    // The root's title: "Folder" while a folder's photos are shown.
    property string rootTitle: qsTr("Library")
    readonly property string navigationTitle: !level ? "" : level.isRoot ? rootTitle : level.title
    readonly property alias pane: pane
    property Item host: null
    // The row to select when the level first shows (a review closed on one
    // of its stacks); the row the level opened last wins.
    property string initialSelectionId

    // A press on the level gives it the keys: the list's key host answers
    // once the focus has left the sidebar.
    function takeKeys() {
        if (!root.activeFocus)
            root.forceActiveFocus(Qt.MouseFocusReason)
    }

    // The level's navigation changed (a push or a pop).
    signal navigationChanged

    // Leaves this level: its parent pops what it pushed.
    function goBack() {
        if (level && !level.isRoot && level.parentLevel)
            level.parentLevel.activation.finishReviewQueue()
    }

    // Back on screen: the level catches up and the row opened last is
    // selected and centred.
    function appeared() {
        if (!level)
            return
        level.levelDidAppear()
        pane.appeared()
        const last = level.activation.lastPushedRowID
        if (last.length > 0 && pane.selection.selectedId === last)
            pane.revealLater(pane.selection.selectedIndex(), true)
    }

    function coverSide(zoom: real): real {
        // 28 + 236 × min(zoom, 1); 28 below 0 and for a zoom that is not a number.
        if (!(zoom >= 0))
            return 28
        return 28 + 236 * Math.min(zoom, 1)
    }

    Component.onCompleted: {
        // Its level may have gone while the view was being made.
        if (!level)
            return
        // Connected by hand: a Connections element made while the stack view
        // pushes this page crashes Qt 6.4 in the running window.
        level.activation.navTargetChanged.connect(root.navigationChanged)
        if (!railsHost)
            return
        // Made as this view is, a slice at a time: while the view is made
        // asynchronously it is complete only once its rails host is.
        const incubator = railsHost.incubateObject(frame, {"level": level}, Qt.Asynchronous)
        if (incubator.status === Component.Ready)
            root.placeHost(incubator.object as Item)
        else
            incubator.onStatusChanged = status => {
                if (status === Component.Ready && root)
                    root.placeHost(incubator.object as Item)
            }
    }

    // The rails host round the list screen, which moves into its slot.
    function placeHost(made: Item) {
        host = made
        if (!host)
            return
        if ("refresh" in host)
            (host as Object).refresh = Qt.binding(() => root.refresh)
        host.anchors.fill = frame
        // Followed: the host may give its slot after it is complete.
        screen.parent = Qt.binding(() => ((host as Object).contentItem as Item) ?? host)
    }

    Text {
        objectName: "pushedPlaceholder"
        anchors.centerIn: parent
        visible: root.level?.activation?.isPushed ?? false
        text: root.navigationTitle
        font: Theme.title3
        color: Theme.secondaryText
    }

    Rectangle {
        id: bar
        objectName: "levelHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        height: 40
        visible: !(root.level?.activation?.isPushed ?? true)
        color: Theme.barMaterial

        ToolButton {
            id: back
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            // Read for the layout in place of `visible`, which is false
            // everywhere while the view is made out of sight.
            readonly property bool shown: !(root.level?.isRoot ?? true)
            visible: shown
            flat: true
            focusPolicy: Qt.NoFocus
            leftPadding: 4
            rightPadding: 8
            contentItem: Row {
                spacing: 2
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.left"
                    size: 14
                    color: Theme.accent
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Back")
                    font: Theme.body
                    color: Theme.accent
                }
            }
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: qsTr("Back (Esc)")
            Accessible.name: qsTr("Back")
            onClicked: root.goBack()
        }

        Text {
            objectName: "levelTitle"
            anchors.left: back.shown ? back.right : parent.left
            anchors.leftMargin: back.shown ? 8 : 14
            anchors.right: toolbarLoader.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: root.navigationTitle
            font: Theme.headline
            color: Theme.primaryText
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
        }

        Loader {
            id: toolbarLoader
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            active: root.shownOptions !== null
            // qmllint disable unqualified
            sourceComponent: ListToolbar {
                objectName: "toolbar"
                options: root.shownOptions
                isRoot: root.level?.isRoot ?? true
                axis: root.level?.structure?.regroupAxis ?? "kitDefault"
                statsScreen: root.statsScreen
                settingsScreen: root.settingsScreen
                whatsThisActive: root.level?.display?.whatsThisActive ?? false
                onAxisPicked: axis => {
                    if (root.level)
                        root.level.structure.regroupAxis = axis
                }
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.separator
        }
    }

    // Under the bar: the rails host, whose slot takes the list screen.
    Item {
        id: frame
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !(root.level?.activation?.isPushed ?? true)
    }

    Item {
        id: screen
        objectName: "listScreen"
        parent: frame
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        visible: !(root.level?.activation?.isPushed ?? true)

        // The header and the coach stand on the list's own surface.
        Rectangle {
            anchors.fill: parent
            color: Theme.windowBackground
        }

        LevelTextsModel {
            id: texts
            session: root.level?.display?.session ?? null
            level: root.level
            poolCount: root.level?.poolCount ?? 0
            isBuildingStructure: root.level?.structure?.isBuildingStructure ?? false
            waitingForFirstRows: root.level?.pipeline?.waitingForFirstRows ?? false
            hasRows: (root.level?.listing?.allRowCount ?? 0) > 0
            hasDisplayRows: (root.level?.rows?.count ?? 0) > 0
            listFilter: root.shownOptions?.listFilter ?? "unranked"
            axis: root.level?.structure?.regroupAxis ?? "kitDefault"
            isLoadingAssets: root.level?.display?.isLoadingAssets ?? false
            isBuildingScopeTree: root.level?.display?.isBuildingScopeTree ?? false
            isExpandingScopeTree: root.level?.display?.isExpandingScopeTree ?? false
            isPartitioningAxis: root.level?.display?.isPartitioningAxis ?? false
            partitioningAxisTitle: root.level?.display?.partitioningAxisTitle ?? ""
            pendingPlaces: root.level?.display?.pendingPlaces ?? 0
        }

        LevelScanHeader {
            id: scanHeader
            objectName: "scanHeader"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            // Zero when it shows nothing (then it is hidden).
            height: implicitHeight
            session: root.level?.display?.session ?? null
            level: root.level
            texts: texts
            whatsThisActive: root.level?.display?.whatsThisActive ?? false
        }

        // Made while it shows: it seldom does, and a level's first frame
        // does without it.
        Loader {
            id: coach
            objectName: "stackCoach"
            readonly property bool wanted: (root.level?.isRoot ?? false) && (root.level?.display?.showStackCoach ?? false)
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: scanHeader.bottom
            visible: wanted
            active: wanted
            height: wanted ? implicitHeight : 0
            // qmllint disable unqualified
            sourceComponent: StackCoachCard {
                onDismiss: root.level?.display?.dismissStackCoach()
            }
            // qmllint enable unqualified
        }

        PaneRefreshShortcut {
            objectName: "paneRefresh"
            refresh: root.refresh
            active: (root.level?.isRoot ?? false) && !(root.level?.activation?.isPushed ?? true)
        }

        BrowserListPane {
            id: pane
            objectName: "listPane"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: coach.bottom
            anchors.bottom: parent.bottom
            model: root.level?.rows ?? null
            sectionTitle: root.level?.listing?.sectionTitle ?? ""
            emptyMessage: texts.emptyMessage.length > 0 ? texts.emptyMessage : root.emptyMessage
            showsEmptyProgress: root.level?.display?.showsEmptyProgress ?? false
            completedEmpty: root.level?.listing?.completedEmptyKind === "allRanked" ? CompletedPoolEmptyKind.AllRanked
                            : root.level?.listing?.completedEmptyKind === "duplicatesFinished"
                              ? CompletedPoolEmptyKind.DuplicatesFinished : -1
            singletonOverflow: root.level?.listing?.singletonOverflow ?? 0
            canGoBack: !(root.level?.isRoot ?? true)
            whatsThisActive: root.level?.display?.whatsThisActive ?? false
            restoreSelectionId: (root.level?.activation?.lastPushedRowID ?? "").length > 0
                                ? root.level.activation.lastPushedRowID : root.initialSelectionId
            listEpoch: root.level?.listing?.listEpoch ?? 0
            coverSize: root.coverSide(root.level?.options ? root.level.options.listZoom : 3 / 59)
            decodePixelSize: root.level?.display?.coverSize ?? 80

            onActivated: (index, rowId) => root.level?.activation?.activateRowID(rowId)
            onClicked: (index, rowId, kind) => {
                if (kind === "group")
                    root.level?.activation?.activateGroupRowID(rowId)
                else
                    root.level?.activation?.openStackRowID(rowId)
            }
            onBackRequested: root.goBack()
            onAnalyzeRequested: (index, rowId) => root.level?.activation?.rescanRowID(rowId)
            onMenuTriggered: (index, rowId) => root.level?.activation?.rescanRowID(rowId)
        }
    }

    // Over everything the level shows, watching only: a press anywhere (a
    // row, the title, the empty area, the rails) gives the list the keys,
    // and with What's-This on a tap ends the mode; the press still reaches
    // what lies under it.
    Item {
        objectName: "keysOnPress"
        anchors.fill: parent
        visible: !(root.level?.activation?.isPushed ?? true)

        PointHandler {
            acceptedButtons: Qt.AllButtons
            onActiveChanged: {
                if (active)
                    root.takeKeys()
            }
        }

        WhatsThisTapToDismiss {
            active: root.level?.display?.whatsThisActive ?? false
        }
    }
}
