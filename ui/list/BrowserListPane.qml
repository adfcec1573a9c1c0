import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.List

// The list of one drill-down level: one section whose header (the section
// title and the completed-groups switch) shows in every state, the rows of
// `model` in its order, and the keyboard: the arrows and page keys move the
// selection (tinted in the accent colour, scrolled into view), Return opens
// the selected row, Escape turns the What's-This mode off or leaves the
// level. The row the level opened last is selected and centred once; until
// then (and in a level just opened) the first row is, so that Return opens
// it at once. While the keys come to the list a focus ring shows where:
// round the selected row, or round the list itself while no row is selected.
//
// Without rows the pane shows the completed note (`completedEmpty`, a
// CompletedPoolEmptyKind) or the empty message, with a small spinner while
// `showsEmptyProgress`. A new `listEpoch` rebuilds the list (its scroll
// position included) and keeps the selection.
//
// The rows come from a model with the row roles of BrowserRowListModel.
// The pane filters, sorts and counts nothing.
Item {
    id: pane

    property var model: null
    property string sectionTitle
    property string emptyMessage: qsTr("Nothing in this selection.")
    property bool showsEmptyProgress: false
    // A CompletedPoolEmptyKind, or -1 for none.
    property int completedEmpty: -1
    property int singletonOverflow: 0
    property bool canGoBack: false
    property bool whatsThisActive: false
    property string restoreSelectionId
    property int listEpoch: 0
    property real coverSize: 40
    property int decodePixelSize: 80

    readonly property alias selection: selection
    readonly property alias listView: list
    readonly property int rowCount: listView ? listView.count : 0
    readonly property bool hasRows: rowCount > 0
    // The keys come to this list now (not to the sidebar, a field or a
    // popup).
    readonly property bool hasKeys: keyHost.hasKeys

    // Return on the selected row.
    signal activated(int index, string rowId)
    // A click on a row's button; `kind` as the row's kind role.
    signal clicked(int index, string rowId, string kind)
    signal backRequested
    signal analyzeRequested(int index, string rowId)
    signal menuTriggered(int index, string rowId)

    // One command of the keys, by its position in BrowserKeyCommand.
    function perform(command: int) {
        switch (command) {
        case 0:
            selection.move(-1)
            break
        case 1:
            selection.move(1)
            break
        case 2:
            selection.move(-selection.pageRows)
            break
        case 3:
            selection.move(selection.pageRows)
            break
        case 4: {
            const index = selection.selectedIndex()
            if (index >= 0)
                pane.activated(index, selection.selectedId)
            break
        }
        case 5:
            switch (selection.backChoice(whatsThisActive, canGoBack)) {
            case ListSelection.DismissWhatsThis:
                HelpState.dismissWhatsThisMode()
                break
            case ListSelection.Leave:
                pane.backRequested()
                break
            default:
                break
            }
            break
        }
    }

    function reveal(index: int, centre: bool) {
        const view = listView
        if (!view || index < 0 || index >= view.count)
            return
        view.forceLayout()
        view.positionViewAtIndex(index, centre ? ListView.Center : ListView.Contain)
    }

    // Reveals the row once the view has taken the latest change of the
    // model in (the last request wins).
    function revealLater(index: int, centre: bool) {
        revealTimer.index = index
        revealTimer.centre = centre
        revealTimer.restart()
    }

    // Run when the list comes on screen again (back from a pushed level or
    // a review).
    function appeared() {
        selection.restore()
    }

    // The model resets its rows for a new epoch; the view forgets where it
    // was scrolled to.
    onListEpochChanged: list.positionViewAtBeginning()
    onVisibleChanged: if (visible) appeared()
    Component.onCompleted: appeared()

    Timer {
        id: revealTimer
        property int index: -1
        property bool centre: false
        interval: 0
        onTriggered: pane.reveal(index, centre)
    }

    ListSelection {
        id: selection
        model: pane.model
        restoreId: pane.restoreSelectionId
        selectsFirstRow: true
        // After the view has taken the change in.
        onRevealRequested: (index, centre) => pane.revealLater(index, centre)
    }

    BrowserKeyHost {
        id: keyHost
        objectName: "keyHost"
        canGoBack: pane.canGoBack || pane.whatsThisActive
        onCommand: command => pane.perform(command)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.windowBackground
    }

    Item {
        id: header
        objectName: "sectionHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 32
        z: 1

        Text {
            objectName: "sectionTitle"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.right: completedSwitch.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: pane.sectionTitle
            font: Theme.weighted(Theme.subheadline, Font.DemiBold)
            color: Theme.secondaryText
            elide: Text.ElideRight
        }

        ShowCompletedButton {
            id: completedSwitch
            objectName: "showCompleted"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            whatsThisActive: pane.whatsThisActive
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.separator
        }
    }

    // Made while it shows: a level with rows never does.
    Loader {
        objectName: "completedView"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        visible: !pane.hasRows && pane.completedEmpty >= 0
        active: visible
        // qmllint disable unqualified
        sourceComponent: CompletedPoolEmptyView {
            kind: Math.max(0, pane.completedEmpty)
        }
        // qmllint enable unqualified
    }

    Row {
        objectName: "emptyState"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.top: header.bottom
        anchors.topMargin: 10
        spacing: 8
        visible: !pane.hasRows && pane.completedEmpty < 0

        // Made while it shows.
        Loader {
            objectName: "emptyProgress"
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            visible: pane.showsEmptyProgress
            active: visible
            sourceComponent: ListSpinner {}
        }

        Text {
            objectName: "emptyMessage"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - (pane.showsEmptyProgress ? 24 : 0)
            text: pane.emptyMessage
            font: Theme.body
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }
    }

    ListView {
        id: list
        objectName: "rowList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        visible: pane.hasRows
        clip: true
        model: pane.model
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        // No current row: the view would keep one made and glide an unseen
        // highlight after it at 400 pixels a second, redrawing the window
        // for minutes once many rows arrive above it.
        currentIndex: -1
        cacheBuffer: 400
        ScrollBar.vertical: ScrollBar {}

        // Without bound components: Qt 6.4 cannot make a bound delegate
        // whose own components a Loader instantiates, so the delegate
        // reaches the pane through its context.
        // qmllint disable unqualified
        delegate: BrowserRowView {
            required property int index
            required property string cellTitle
            required property string accessibilityLabel
            required property int trailingBadge
            required property string rowHelp
            // "group", "stack" or "singleton".
            required property string kind
            required rowId
            required subtitle
            required coverPhotoUris
            required badgeCount
            required badgeMiniUris
            required trailingControl
            required menuLabel
            required menuSymbol
            required stackView

            objectName: "row_" + rowId
            width: ListView.view.width
            rowKind: kind === "stack" ? BrowserRowView.Stack
                     : kind === "singleton" ? BrowserRowView.Single : BrowserRowView.Group
            title: cellTitle
            accessibleName: accessibilityLabel
            mark: trailingBadge
            help: rowHelp
            coverSize: pane.coverSize
            decodePixelSize: pane.decodePixelSize
            selected: rowId === pane.selection.selectedId
            focusRing: selected && pane.hasKeys

            onActivated: pane.clicked(index, rowId, kind)
            onAnalyzeRequested: pane.analyzeRequested(index, rowId)
            onMenuTriggered: pane.menuTriggered(index, rowId)
        }

        footer: Item {
            width: ListView.view.width
            height: pane.singletonOverflow >= 1 ? footerText.implicitHeight + 12 : 0
            visible: pane.singletonOverflow >= 1

            Text {
                id: footerText
                objectName: "overflowFooter"
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: "+" + pane.singletonOverflow + qsTr(" more single photos (zoom out or filter duplicates-only)")
                font: Theme.caption
                color: Theme.secondaryText
                wrapMode: Text.Wrap
            }
        }
        // qmllint enable unqualified
    }

    // The keys are here, on no row yet: Down selects the first.
    Rectangle {
        objectName: "listFocusRing"
        anchors.fill: list
        anchors.margins: 1
        radius: 4
        color: "transparent"
        border.width: Theme.focusRingWidth
        border.color: Theme.focusRing
        visible: pane.hasKeys && pane.hasRows && pane.selection.selectedId.length === 0
    }
}
