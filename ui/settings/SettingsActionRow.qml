import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelloquintar.Common

// A settings row that acts when clicked anywhere on it: icon tile, title,
// a subtitle of up to two lines, and a chevron. One accessible button
// named "<title>, <subtitle>".
AbstractButton {
    id: row

    property string symbol
    property color tint: Theme.accent
    property string title
    property string subtitle

    width: parent ? parent.width : implicitWidth
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    leftPadding: 12
    rightPadding: 12
    topPadding: 8 + 4
    bottomPadding: 8 + 4
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: title + ", " + subtitle

    background: Rectangle {
        radius: 10
        color: row.down ? Theme.withAlpha(Theme.primaryText, 0.08)
                        : row.hovered ? Theme.withAlpha(Theme.primaryText, 0.04) : "transparent"
        border.width: row.visualFocus ? 2 : 0
        border.color: Theme.accent
    }

    contentItem: RowLayout {
        spacing: 14

        SettingsIconTile {
            Layout.alignment: Qt.AlignVCenter
            symbol: row.symbol
            tint: row.tint
        }

        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Text {
                objectName: "rowTitle"
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                font: Theme.weighted(Theme.body, Font.Medium)
                color: Theme.primaryText
                elide: Text.ElideRight
            }
            Text {
                objectName: "rowSubtitle"
                width: parent.width
                text: row.subtitle
                textFormat: Text.PlainText
                font: Theme.subheadline
                color: Theme.secondaryText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }

        SymbolIcon {
            Layout.alignment: Qt.AlignVCenter
            name: "chevron.right"
            size: 12
            color: Theme.tertiaryText
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
