import QtQuick
import Pelloquintar.Common

// Ends the What's-This mode on a tap anywhere over its parent, without
// taking the tap from the control under it: the control still gets its
// click. Declare it as the last child of the content it covers; `active` is
// the screen's WhatsThisScope copy, and while it is false the tap does
// nothing here.
//
//     Item {
//         …the screen's content…
//         WhatsThisTapToDismiss { active: whatsThis.active }
//     }
Item {
    id: root

    property bool active: false

    anchors.fill: parent

    // Only watches: a PointHandler holds a passive grab and leaves the point
    // unaccepted, so the press and release still reach the controls below
    // (a TapHandler accepts the press, and the control would never see it).
    // A release within the drag threshold of the press is a tap.
    PointHandler {
        id: watcher
        objectName: "dismissTap"

        property bool pointCanceled: false

        enabled: root.active
        onCanceled: pointCanceled = true
        onActiveChanged: {
            if (active) {
                pointCanceled = false
                return
            }
            const moved = Math.hypot(point.position.x - point.pressPosition.x, point.position.y - point.pressPosition.y)
            if (!pointCanceled && moved <= dragThreshold)
                HelpState.dismissWhatsThisMode()
        }
    }
}
