import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelloquintar.Common

// A small modal alert (the commit confirmation and summary, the window's
// alerts): a bold title, a message in plain text and a row of buttons, which
// the user of the alert places in `buttons`. Return presses the focused
// button, else `defaultButton`, which has the focus when the alert opens;
// Tab and Shift+Tab move among the buttons; Escape closes it.
Dialog {
    id: root

    property string titleText
    property string message
    default property alias buttons: buttonRow.data
    // Never a button that loses something for good: the safe way out
    // instead.
    property alias defaultButton: keys.defaultButton

    parent: Overlay.overlay
    anchors.centerIn: parent
    // Wide enough for its row of buttons ("Move to Recently Deleted" and two
    // more), within the window.
    width: Math.min(Math.max(420, buttonRow.implicitWidth + leftPadding + rightPadding),
                    parent ? parent.width - 40 : 420)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 20
    topPadding: 18

    // A popup takes the window's colours when it is made and misses later
    // changes: it copies them when it opens and whenever they change.
    readonly property var windowPalette: Overlay.overlay ? Overlay.overlay.palette : null
    readonly property var paletteRoles: ["window", "windowText", "base", "alternateBase", "text", "button", "buttonText",
                                         "brightText", "light", "midlight", "mid", "dark", "shadow", "highlight",
                                         "highlightedText", "toolTipBase", "toolTipText", "placeholderText", "link"]

    function followWindowPalette() {
        if (!windowPalette)
            return
        for (const role of paletteRoles)
            palette[role] = windowPalette[role]
    }

    onWindowPaletteChanged: followWindowPalette()
    onAboutToShow: followWindowPalette()

    DialogKeys {
        id: keys
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.3)
    }

    background: Rectangle {
        color: Theme.screenBackground
        radius: 10
        border.width: 1
        border.color: Theme.separator
    }

    ColumnLayout {
        width: parent.width
        spacing: 10

        Text {
            objectName: "alertTitle"
            Layout.fillWidth: true
            text: root.titleText
            textFormat: Text.PlainText
            font: Theme.headline
            color: Theme.primaryText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        Text {
            objectName: "alertMessage"
            Layout.fillWidth: true
            visible: text.length > 0
            text: root.message
            textFormat: Text.PlainText
            font: Theme.body
            color: Theme.secondaryText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        RowLayout {
            id: buttonRow
            Layout.topMargin: 8
            Layout.alignment: Qt.AlignRight
            spacing: 8
        }
    }
}
