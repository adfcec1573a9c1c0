import QtQuick
import QtQuick.Controls

// A toolbar button with a symbol and a title: normally only the symbol
// shows; while `whatsThisActive` (the screen's WhatsThisScope copy) is true
// the title shows beside it.
ToolButton {
    id: root

    property string symbol
    property bool whatsThisActive: false

    display: whatsThisActive ? AbstractButton.TextBesideIcon : AbstractButton.IconOnly
    // Drawn in the title's colour: the style does not tint icons.
    icon.source: symbol.length > 0 ? "image://symbol/" + palette.buttonText.toString().substring(1) + "/none/" + symbol : ""
    icon.width: 16
    icon.height: 16
    Accessible.name: text
}
