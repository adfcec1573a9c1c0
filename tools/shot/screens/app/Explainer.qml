import QtQuick
import Pelloquintar.App

// The window with the help explainer open at page `startPage` (0-based),
// worded for a folder with `forFolder`.
Main {
    id: window

    required property int startPage
    property bool forFolder: false

    Timer {
        interval: 0
        running: true
        onTriggered: {
            sheet.page = window.startPage
            sheet.open()
        }
    }

    HelpExplainerSheet {
        id: sheet
        pages: window.forFolder ? HelpCopy.folderExplainerPages : HelpCopy.explainerPages
    }
}
