import QtQuick

// A single photo: its thumbnail (corner radius 6; none when the photo is
// not loaded), "Photo" over its date and the check once it is ranked.
RowCellLayout {
    id: root

    property string dateText
    property bool fullyRanked: false

    title: qsTr("Photo")
    subtitle: dateText
    coverRadius: 6
    verticalPadding: 2
    mark: fullyRanked ? RowCellLayout.Ranked : RowCellLayout.NoMark
}
