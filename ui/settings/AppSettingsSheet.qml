import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Settings

// The settings screen as a sheet over the window: 480 by 480 pixels where
// the window has room, never below 440 by 360 nor above 560 by 640. Each
// opening is a fresh screen; "Done" and Escape close it, and a destination
// setup sheet does not outlive it.
Dialog {
    id: sheet

    required property SettingsController controller

    // The window's overlay, once the sheet's owner is in a window.
    readonly property Item room: Overlay.overlay
    readonly property real roomWidth: room ? room.width - 40 : 480
    readonly property real roomHeight: room ? room.height - 40 : 480

    anchors.centerIn: room
    width: Math.min(560, Math.max(440, Math.min(480, roomWidth)))
    height: Math.min(640, Math.max(360, Math.min(480, roomHeight)))
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    onAboutToShow: sheet.controller.prepare()
    onClosed: sheet.controller.destinationSetupCancelled()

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
        defaultButton: (sheet.contentItem as AppSettingsView)?.doneButton ?? null
    }

    contentItem: AppSettingsView {
        controller: sheet.controller
        focus: true
        onDone: sheet.close()
    }
}
