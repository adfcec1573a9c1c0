import QtQuick
import QtQuick.Controls
import Pelloquintar.Review

// The review screen with the compare screen's "More actions" menu open, as
// a click on its button opens it once the window exists.
StackReviewScreen {
    id: root

    Timer {
        interval: 0
        running: root.Window.window !== null
        onTriggered: {
            const screen = root.findScreen(root)
            if (screen !== null)
                screen.openMoreActions()
        }
    }

    // The compare screen the review screen's loader holds.
    function findScreen(item: Item): var {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === "compareLoader")
                return (child as Loader).item
        }
        return null
    }
}
