import QtQuick
import Pelloquintar.Common

// The layout the list's row views share: a square cover photo (none
// without one: the texts then start at the leading edge), optionally with
// the stack count badge in its bottom-trailing corner, the title over a
// secondary caption, a flexible gap and a trailing mark ("All photos
// ranked" check or the "Review as stack" symbol).
Item {
    id: root

    enum Mark {
        NoMark,
        Ranked,
        ManualReview
    }

    property string coverUri
    property real coverSize: 40
    property int decodePixelSize: 80
    property real coverRadius: 4
    property real verticalPadding: 4
    property color cornerColor: "transparent"
    property bool showsBadge: false
    property int badgeCount: 0
    property var badgeMiniUris: []
    property string title
    property string subtitle
    property int mark: RowCellLayout.NoMark

    readonly property bool hasCover: coverUri.length > 0

    implicitHeight: Math.max(hasCover ? coverSize : 0, texts.implicitHeight, markIcon.active ? markIcon.height : 0)
                    + 2 * verticalPadding
    implicitWidth: (hasCover ? coverSize + 12 : 0) + Math.max(titleText.implicitWidth, subtitleText.implicitWidth)
                   + (markIcon.active ? markIcon.width + 12 : 0)

    ListThumbnail {
        id: cover
        objectName: "cover"
        visible: root.hasCover
        x: 0
        anchors.verticalCenter: parent.verticalCenter
        width: root.coverSize
        height: root.coverSize
        uri: root.coverUri
        pixelSize: root.decodePixelSize
        radius: root.coverRadius
        cornerColor: root.cornerColor

        // Made only where it shows: group rows have none.
        Loader {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 4
            active: root.showsBadge && root.hasCover
            // qmllint disable unqualified
            sourceComponent: StackCountBadge {
                objectName: "badge"
                count: root.badgeCount
                miniUris: root.badgeMiniUris
                availableWidth: cover.width - 8
                // Part of the cover, which accessibility skips.
                Accessible.ignored: true
            }
            // qmllint enable unqualified
        }
    }

    Column {
        id: texts
        anchors.left: root.hasCover ? cover.right : parent.left
        anchors.leftMargin: root.hasCover ? 12 : 0
        anchors.right: markIcon.active ? markIcon.left : parent.right
        anchors.rightMargin: markIcon.active ? 12 : 0
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Text {
            id: titleText
            objectName: "title"
            width: parent.width
            text: root.title
            font: Theme.headline
            color: Theme.primaryText
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }

        Text {
            id: subtitleText
            objectName: "subtitle"
            width: parent.width
            text: root.subtitle
            font: Theme.caption
            color: Theme.secondaryText
            wrapMode: Text.Wrap
            visible: text.length > 0
            Accessible.ignored: true
        }
    }

    // Made only for a row with a mark: most rows have none.
    // qmllint disable unqualified
    Loader {
        id: markIcon
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        visible: active
        active: root.mark !== RowCellLayout.NoMark
        sourceComponent: SymbolIcon {
            objectName: "mark"
            name: root.mark === RowCellLayout.Ranked ? "checkmark.circle.fill" : "rectangle.stack.badge.person.crop"
            size: 18
            color: root.mark === RowCellLayout.Ranked ? Theme.green : Theme.secondaryText
            Accessible.ignored: false
            Accessible.role: Accessible.Graphic
            Accessible.name: root.mark === RowCellLayout.Ranked ? qsTr("All photos ranked") : qsTr("Review as stack")
        }
    }
    // qmllint enable unqualified
}
