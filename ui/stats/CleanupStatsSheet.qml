import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Stats

// The statistics screen as a sheet over the window: 560 by 640 pixels where
// the window has room, never below 480 by 520 nor above 640 by 800. It
// recomputes its days when it opens; "Done" and Escape close it, and a reset
// confirmation does not outlive it.
Dialog {
    id: sheet

    required property StatsScreenModel model

    // The window's overlay, once the sheet's owner is in a window.
    readonly property Item room: Overlay.overlay
    readonly property real roomWidth: room ? room.width - 40 : 560
    readonly property real roomHeight: room ? room.height - 40 : 640

    anchors.centerIn: room
    width: Math.min(640, Math.max(480, Math.min(560, roomWidth)))
    height: Math.min(800, Math.max(520, Math.min(640, roomHeight)))
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    // Each opening starts afresh: today's days, no confirmation pending.
    onAboutToShow: {
        sheet.model.cancelReset()
        sheet.model.refresh()
    }
    onClosed: sheet.model.cancelReset()

    // The window behind dims, and the sheet keeps an edge on the screen
    // colour of the same shade.
    Overlay.modal: Rectangle {
        color: Theme.withAlpha("black", Theme.dark ? 0.45 : 0.25)
    }

    background: Rectangle {
        color: Theme.screenBackground
        border.width: 1
        border.color: Theme.withAlpha(Theme.primaryText, 0.18)
        radius: 6
    }

    DialogKeys {
        defaultButton: (sheet.contentItem as CleanupStatsView)?.doneButton ?? null
    }

    contentItem: CleanupStatsView {
        model: sheet.model
        focus: true
        onDone: sheet.close()
    }
}
