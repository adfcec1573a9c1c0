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

    // A tap within the drag threshold; the handler only watches (a passive
    // grab), so the press and release still reach the controls below.
    TapHandler {
        objectName: "dismissTap"
        enabled: root.active
        gesturePolicy: TapHandler.DragThreshold
        onTapped: HelpState.dismissWhatsThisMode()
    }
}
