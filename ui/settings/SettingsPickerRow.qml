pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelloquintar.Common

// A settings row with a menu picker: icon tile, title, and the chosen
// option at the trailing edge, which opens the menu of every option. The
// options are maps of title and, optionally, symbol; the menu draws in the
// window's palette, like the menu itself. The picker shows what
// the owner holds: a choice goes to the owner (chosen), and the binding
// comes back.
Item {
    id: row

    property string symbol
    property color tint: Theme.accent
    property string title
    required property var options
    property int currentIndex: -1
    property string accessibleName: title
    property string accessibleValue
    readonly property alias control: picker

    signal chosen(int index)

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

        Text {
            objectName: "rowTitle"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: row.title
            textFormat: Text.PlainText
            font: Theme.weighted(Theme.body, Font.Medium)
            color: Theme.primaryText
            elide: Text.ElideRight
        }

        ComboBox {
            id: picker
            objectName: "rowPicker"

            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: Math.max(170, implicitWidth)
            model: row.options
            textRole: "title"
            currentIndex: row.currentIndex
            displayText: row.currentIndex >= 0 && row.currentIndex < row.options.length
                         ? row.options[row.currentIndex].title : ""
            font: Theme.body
            Accessible.name: row.accessibleName
            Accessible.description: row.accessibleValue
            onActivated: index => {
                row.chosen(index)
                currentIndex = Qt.binding(() => row.currentIndex)
            }

            delegate: ItemDelegate {
                id: option

                required property var modelData
                required property int index

                width: ListView.view ? ListView.view.width : implicitWidth
                highlighted: picker.highlightedIndex === index
                font: Theme.body
                contentItem: RowLayout {
                    spacing: 8

                    SymbolIcon {
                        visible: option.modelData.symbol !== undefined
                        name: option.modelData.symbol !== undefined ? option.modelData.symbol : ""
                        size: 15
                        color: option.highlighted ? option.palette.highlightedText : option.palette.text
                    }
                    Text {
                        Layout.fillWidth: true
                        text: option.modelData.title
                        textFormat: Text.PlainText
                        font: option.font
                        color: option.highlighted ? option.palette.highlightedText : option.palette.text
                        elide: Text.ElideRight
                    }
                    SymbolIcon {
                        visible: option.index === row.currentIndex
                        name: "checkmark"
                        size: 12
                        color: option.highlighted ? option.palette.highlightedText : option.palette.highlight
                    }
                }
            }
        }
    }
}
