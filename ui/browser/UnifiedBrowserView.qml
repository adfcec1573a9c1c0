pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Browser

// Stands in for the root level of the group list until the list pane takes
// its place in LibraryBrowserView's detail column: the scope's root groups
// as plain rows, newest first, with their photo counts.
Item {
    id: root

    property LibraryBrowserModel model: null
    property string title: ""

    ListView {
        id: list
        objectName: "rootGroupList"
        anchors.fill: parent
        clip: true
        topMargin: 8
        bottomMargin: 8
        model: RootGroupListModel { browser: root.model }
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: row
            required property string title
            required property string countText

            width: ListView.view.width
            implicitHeight: 44

            Text {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.right: count.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: row.title
                textFormat: Text.PlainText
                font: Theme.body
                color: Theme.primaryText
                elide: Text.ElideRight
            }
            Text {
                id: count
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                text: row.countText
                font: Theme.subheadline
                color: Theme.secondaryText
            }
            Rectangle {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.separator
            }
        }
    }
}
