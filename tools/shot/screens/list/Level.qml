pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.List
import Pelloquintar.ListFixtures
import Pelloquintar.Rails

// One level of the list over fixture rows, as the window shows it: the bar
// with the title and the toolbar, the scan line of a running background
// scan, the list, and the level's rails above and below; with `completed`
// its photos are all ranked and the list shows the completed note. With
// `whatsThis` the level's What's-This labels and toolbar titles show, and
// with `tooltipOf` (an object name) that control's tooltip, as a hover
// shows it.
Item {
    id: root

    required property list<string> photos
    property bool completed: false
    required property ListOptions options
    required property ScanHeaderModel header
    // None: no rails.
    property DecisionRailsController rails: null
    property bool whatsThis: false
    property string tooltipOf: ""

    function childNamed(item: Item, name: string): Item {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === name && child.visible)
                return child
            const found = childNamed(child, name)
            if (found)
                return found
        }
        return null
    }

    Timer {
        interval: 0
        running: root.tooltipOf.length > 0
        onTriggered: {
            const control = root.childNamed(root, root.tooltipOf)
            if (control) {
                control.ToolTip.delay = 0
                control.ToolTip.visible = true
            }
        }
    }

    function photo(n: int): string {
        return root.photos.length > n ? root.photos[n] : ""
    }

    FixtureRowModel {
        id: rows
        rows: root.completed ? [] : [
            {rowId: "g-march", kind: "group", cellTitle: "March 2024", subtitle: "12 photos · analyzing 5 of 20",
             accessibilityLabel: "March 2024, 12 photos · analyzing 5 of 20", coverPhotoUris: [root.photo(0)],
             trailingControl: RowTrailingControl.Spinner, rowHelp: "Open group"},
            {rowId: "g-feb", kind: "group", cellTitle: "February 2024", subtitle: "8 photos · waiting to analyze",
             accessibilityLabel: "February 2024, 8 photos · waiting to analyze", coverPhotoUris: [root.photo(1)],
             trailingControl: RowTrailingControl.Analyze, rowHelp: "Open group",
             menuLabel: "Analyze Now", menuSymbol: "arrow.clockwise"},
            {rowId: "g-jan", kind: "group", cellTitle: "January 2024", subtitle: "5 photos · 3 duplicates",
             accessibilityLabel: "January 2024, 5 photos · 3 duplicates", coverPhotoUris: [root.photo(2)],
             trailingControl: RowTrailingControl.Rescan, rowHelp: "Open group",
             menuLabel: "Rescan Stacks", menuSymbol: "arrow.clockwise.circle"},
            {rowId: "s-burst", kind: "stack", cellTitle: "Camera burst", subtitle: "6 photos · keep 1",
             accessibilityLabel: "Camera burst, 6 photos · keep 1", coverPhotoUris: [root.photo(3)], stackView: true,
             badgeCount: 6, badgeMiniUris: [root.photo(4), root.photo(5), root.photo(6)],
             trailingControl: RowTrailingControl.Rescan, menuLabel: "Rescan Stacks",
             menuSymbol: "arrow.clockwise.circle"},
            {rowId: "manual:s-group", kind: "stack", cellTitle: "Group", subtitle: "4 photos · Review as stack",
             accessibilityLabel: "Group, 4 photos · Review as stack", coverPhotoUris: [root.photo(7), root.photo(8)],
             badgeCount: 4, trailingBadge: RowCellLayout.ManualReview,
             trailingControl: RowTrailingControl.Rescan, menuLabel: "Rescan Stacks",
             menuSymbol: "arrow.clockwise.circle"},
            {rowId: "single:a", kind: "singleton", subtitle: "March 5, 2024", coverPhotoUris: [root.photo(9)],
             trailingControl: RowTrailingControl.Rescan, menuLabel: "Rescan Stacks",
             menuSymbol: "arrow.clockwise.circle"},
            {rowId: "single:b", kind: "singleton", subtitle: "March 4, 2024", coverPhotoUris: [root.photo(10)],
             trailingBadge: RowCellLayout.Ranked, trailingControl: RowTrailingControl.Rescan,
             menuLabel: "Rescan Stacks", menuSymbol: "arrow.clockwise.circle"},
            // A damaged file: its picture cannot be had.
            {rowId: "single:damaged", kind: "singleton", subtitle: "March 3, 2024 · Can't be read",
             accessibilityLabel: "Single photo, Can't be read: the file is damaged or incomplete",
             coverPhotoUris: [root.photo(12)], trailingControl: RowTrailingControl.Rescan,
             menuLabel: "Rescan Stacks", menuSymbol: "arrow.clockwise.circle"}
        ]
    }

    AppScreenBackground {
        anchors.fill: parent
    }

    Rectangle {
        id: bar
        width: parent.width
        height: 44
        color: Theme.barMaterial

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.right: toolbar.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "Library"
            font: Theme.headline
            color: Theme.primaryText
            elide: Text.ElideRight
        }

        ListToolbar {
            id: toolbar
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            options: root.options
            axis: "month"
            whatsThisActive: root.whatsThis
        }

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.separator
        }
    }

    Item {
        id: body
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
    }

    Component {
        id: railsComponent
        ScopedDecisionRailsHost {
            anchors.fill: parent
            controller: root.rails
            whatsThisActive: root.whatsThis
        }
    }

    property Item host: null

    Component.onCompleted: {
        if (root.rails !== null)
            host = railsComponent.createObject(body) as Item
        screen.parent = host !== null ? (host as ScopedDecisionRailsHost).contentItem : body
    }

    // The list screen: the scan line over the list.
    Item {
        id: screen
        parent: body
        anchors.fill: parent

        Rectangle {
            anchors.fill: parent
            color: Theme.windowBackground
        }

        ScanStatusHeaderControl {
            id: scanLine
            width: parent.width
            height: visible ? implicitHeight : 0
            visible: !root.completed
            model: root.header
            status: root.completed ? "" : "812 photos · newest 7/20 ready · 2 with stacks · analyzing 12/31"
        }

        BrowserListPane {
            anchors.top: scanLine.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            model: rows
            sectionTitle: root.completed ? "0 items" : "14 photos · 2 duplicate stacks · 3 groups"
            singletonOverflow: root.completed ? 0 : 12
            completedEmpty: root.completed ? CompletedPoolEmptyKind.AllRanked : -1
            restoreSelectionId: "g-jan"
            whatsThisActive: root.whatsThis
        }
    }
}
