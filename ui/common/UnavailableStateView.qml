import QtQuick
import Pelloquintar.Common

// The shared empty or unavailable state: the symbol over the title and,
// when there is one, the description, centred in the space it is given
// (16 pixels in from every side). No state, no actions.
Item {
    id: root

    required property string title
    required property string systemImage
    // Empty: none.
    property string description: ""

    readonly property real inset: 16

    implicitWidth: content.implicitWidth + 2 * inset
    implicitHeight: content.implicitHeight + 2 * inset

    Column {
        id: content

        readonly property real naturalWidth: Math.max(symbol.width, titleText.implicitWidth,
                                                      descriptionText.visible ? descriptionText.implicitWidth : 0)

        anchors.centerIn: parent
        width: Math.min(naturalWidth, Math.max(0, root.width - 2 * root.inset))
        spacing: 8

        SymbolIcon {
            id: symbol
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.systemImage
            size: 44
            color: Theme.secondaryText
        }

        Text {
            id: titleText
            objectName: "title"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            font: Theme.weighted(Theme.title2, Font.DemiBold)
            color: Theme.primaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Text {
            id: descriptionText
            objectName: "description"
            width: parent.width
            visible: root.description.length > 0
            text: root.description
            textFormat: Text.PlainText
            font: Theme.subheadline
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
