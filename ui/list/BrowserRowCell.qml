import QtQuick

// One row of the browser list drawn from the row's words: the cover (corner
// radius 4) with the count badge on stack rows, the title, the subtitle that
// tells the row's state and the trailing mark. One accessibility element:
// the title, ", " and the subtitle.
RowCellLayout {
    id: root

    // The row's own kind: only stack rows carry the badge.
    property bool isStackKind: false
    property var coverUris: []

    coverUri: coverUris.length > 0 ? coverUris[0] : ""
    coverRadius: 4
    verticalPadding: 4
    showsBadge: isStackKind
    badgeMiniUris: coverUris.slice(1, 4)

    Accessible.role: Accessible.StaticText
    Accessible.name: title + ", " + subtitle
}
