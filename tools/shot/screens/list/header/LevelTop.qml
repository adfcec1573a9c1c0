import QtQuick
import Pelloquintar.Common
import Pelloquintar.List

// The top of a level as the window shows it: its title at the leading edge
// and its toolbar at the trailing edge, over a hairline.
Item {
    id: top

    property string title: "Library"
    required property ListOptions options
    property bool isRoot: true
    readonly property alias toolbar: bar

    height: 44

    Rectangle {
        anchors.fill: parent
        color: Theme.barMaterial
    }

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: top.title
        font: Theme.headline
        color: Theme.primaryText
    }

    ListToolbar {
        id: bar
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        options: top.options
        isRoot: top.isRoot
        onAxisPicked: (axis) => bar.axis = axis
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.separator
    }
}
