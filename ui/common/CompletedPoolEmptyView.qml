import QtQuick
import Pelloquintar.Common

// The group list's message when everything of its level is ranked: a green
// seal over the kind's title and hint. Read by accessibility as one element,
// the title followed by the hint; the seal is not announced.
Item {
    id: root

    required property int kind

    readonly property string title: kind === CompletedPoolEmptyKind.DuplicatesFinished
                                    ? qsTr("Duplicates are done") : qsTr("All done")
    readonly property string hint: kind === CompletedPoolEmptyKind.DuplicatesFinished
                                   ? qsTr("Every stack here is ranked. Show unranked photos to keep going, or click the checkmark to see completed groups.")
                                   : qsTr("Every photo in this group is ranked. Click the checkmark to show completed groups, or click Kept to browse what you kept.")
    readonly property real inset: 24

    implicitWidth: content.implicitWidth + 2 * inset
    implicitHeight: content.implicitHeight + 2 * inset

    Column {
        id: content
        objectName: "content"

        readonly property real naturalWidth: Math.max(seal.width, titleText.implicitWidth, hintText.implicitWidth)

        anchors.centerIn: parent
        width: Math.min(naturalWidth, Math.max(0, root.width - 2 * root.inset))
        spacing: 12

        Accessible.role: Accessible.StaticText
        Accessible.name: root.title + " " + root.hint

        SymbolIcon {
            id: seal
            objectName: "seal"
            anchors.horizontalCenter: parent.horizontalCenter
            name: "checkmark.seal.fill"
            size: 64
            color: Theme.green
        }

        Text {
            id: titleText
            objectName: "title"
            width: parent.width
            text: root.title
            font: Theme.weighted(Theme.title2, Font.DemiBold)
            color: Theme.primaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }

        Text {
            id: hintText
            objectName: "hint"
            width: parent.width
            text: root.hint
            font: Theme.subheadline
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }
}
