import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Review

// The focused photo on the black stage with the position chip above it and
// its details and actions below, roughly where the compare screen puts them;
// with `tooltipOf` (an object name) that control's tooltip shows, as a hover
// shows it.
Item {
    id: root

    required property CompareDetails details
    required property string picture
    property string tooltipOf: ""

    function childNamed(item: Item, name: string): Item {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === name && child.visible)
                return child
            const found = childNamed(child, name)
            if (found)
                return found
        }
        return null
    }

    Timer {
        interval: 0
        running: root.tooltipOf.length > 0
        onTriggered: {
            const control = root.childNamed(root, root.tooltipOf)
            if (control) {
                control.ToolTip.delay = 0
                control.ToolTip.visible = true
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.stageBackground
    }

    Image {
        anchors.fill: parent
        anchors.topMargin: 56
        anchors.bottomMargin: 64
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        source: root.picture
        fillMode: Image.PreserveAspectFit
        asynchronous: true
    }

    StackPositionChip {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 14
        details: root.details
    }

    PhotoDetailChips {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
        details: root.details
        availableWidth: root.width - 48
    }
}
