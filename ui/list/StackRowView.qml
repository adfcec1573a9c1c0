import QtQuick

// A duplicate stack drawn from the stack itself: its cover (corner radius
// 6) with the count badge, the kind of stack as title ("Camera burst", …),
// "N photos · keep K" and the check once the stack is settled.
RowCellLayout {
    id: root

    property bool checked: false

    coverRadius: 6
    verticalPadding: 2
    showsBadge: true
    mark: checked ? RowCellLayout.Ranked : RowCellLayout.NoMark

    Accessible.role: Accessible.StaticText
    Accessible.name: title + ", " + subtitle
}
