import QtQuick
import Pelloquintar.Common
import Pelloquintar.List
import Pelloquintar.ListFixtures

// One level of the list over fixture rows; with `completed` its photos are
// all ranked and the list shows the completed note.
Item {
    id: root

    required property list<string> photos
    property bool completed: false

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
             menuLabel: "Rescan Stacks", menuSymbol: "arrow.clockwise.circle"}
        ]
    }

    BrowserListPane {
        anchors.fill: parent
        model: rows
        sectionTitle: root.completed ? "0 items" : "14 photos · 2 duplicate stacks · 3 groups"
        singletonOverflow: root.completed ? 0 : 12
        completedEmpty: root.completed ? CompletedPoolEmptyKind.AllRanked : -1
        restoreSelectionId: "g-jan"
    }
}
