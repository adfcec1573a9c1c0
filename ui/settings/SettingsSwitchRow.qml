import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelloquintar.Common

// A settings row with a switch: icon tile, title, a subtitle that follows
// the switch, and the switch at the trailing edge. The switch shows what
// the owner holds: a click goes to the owner (toggled), and the binding
// comes back.
Item {
    id: row

    property string symbol
    property color tint: Theme.accent
    property string title
    property string subtitle
    property bool checked
    // The switch's own colour when on; the theme's accent when unset.
    property color switchTint: Theme.accent
    property string accessibleHint
    readonly property alias control: toggle

    signal toggled(bool checked)

    width: parent ? parent.width : implicitWidth
    implicitWidth: content.implicitWidth + 24
    implicitHeight: content.implicitHeight + 2 * (8 + 4)

    RowLayout {
        id: content

        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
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

        Switch {
            id: toggle
            objectName: "rowSwitch"

            Layout.alignment: Qt.AlignVCenter
            checked: row.checked
            palette.highlight: row.switchTint
            Accessible.name: row.title
            Accessible.description: row.accessibleHint
            onToggled: {
                row.toggled(checked)
                checked = Qt.binding(() => row.checked)
            }
        }
    }
}
