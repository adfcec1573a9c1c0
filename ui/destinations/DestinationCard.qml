import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelloquintar.Common

// A card the user picks: a symbol tile, the title over one sentence, and a
// chevron, on the control background with a faint border. Disabled, it is
// drawn at 45 % and cannot be picked.
AbstractButton {
    id: card

    property string symbol
    property color tint: Theme.accent
    property string detail
    // The title is the button's text.

    padding: 16
    implicitWidth: 320
    implicitHeight: Math.max(88, implicitContentHeight + topPadding + bottomPadding)
    opacity: enabled ? 1 : 0.45
    hoverEnabled: true

    Accessible.name: text
    Accessible.description: detail

    contentItem: RowLayout {
        spacing: 16

        IconTile {
            symbol: card.symbol
            tint: card.tint
            Layout.alignment: Qt.AlignVCenter
        }

        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Layout.rightMargin: 8
            spacing: 4

            Text {
                objectName: "cardTitle"
                width: parent.width
                text: card.text
                font: Theme.headline
                color: Theme.primaryText
                wrapMode: Text.Wrap
            }

            Text {
                objectName: "cardDetail"
                width: parent.width
                text: card.detail
                font: Theme.subheadline
                color: Theme.secondaryText
                wrapMode: Text.Wrap
            }
        }

        SymbolIcon {
            name: "chevron.right"
            size: 13
            color: Theme.tertiaryText
            Layout.alignment: Qt.AlignVCenter
        }
    }

    background: Rectangle {
        radius: 16
        color: card.down ? Qt.darker(card.palette.base, Theme.dark ? 0.8 : 1.06)
                         : card.hovered ? Qt.darker(card.palette.base, Theme.dark ? 0.9 : 1.02) : card.palette.base
        border.width: card.visualFocus ? 2 : 1
        border.color: card.visualFocus ? Theme.accent : Theme.withAlpha(Theme.primaryText, 0.08)
    }
}
