import QtQuick
import QtQuick.Controls
import Pelloquintar.Review

// The review screen over a fixture's controller with the tooltip of one of
// its controls (`tooltipOf`, an object name) showing, as a hover shows it.
Item {
    id: root

    required property StackReviewController controller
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

    StackReviewScreen {
        anchors.fill: parent
        controller: root.controller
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
}
