import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// The "What's This?" item of a screen's menu: checked while the mode is on;
// choosing it switches the mode. `activated` follows every choice that
// leaves the mode on.
MenuItem {
    id: root

    signal activated

    text: qsTr("What's This?")
    checkable: true
    checked: HelpState.whatsThisModeActive
    // Drawn in the text's colour: the style does not tint icons.
    icon.source: "image://symbol/" + (highlighted ? palette.highlightedText : palette.text).toString().substring(1)
                 + "/none/questionmark.circle"
    hoverEnabled: true

    ToolTip.text: qsTr("Label the buttons and rails on this screen")
    ToolTip.visible: hovered
    ToolTip.delay: 600

    Accessible.description: qsTr("Shows or hides labels on the controls on this screen")

    onToggled: {
        const value = checked
        // Toggling wrote `checked`; it follows the mode again.
        checked = Qt.binding(() => HelpState.whatsThisModeActive)
        HelpState.whatsThisModeActive = value
        if (value)
            root.activated()
    }
}
