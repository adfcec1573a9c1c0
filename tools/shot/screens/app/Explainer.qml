import QtQuick
import Pelloquintar.App

// The window with the help explainer open at page `startPage` (0-based).
Main {
    id: window

    required property int startPage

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
        pages: HelpCopy.explainerPages
    }
}
