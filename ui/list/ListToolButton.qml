import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// A button of the list's toolbar: its symbol, with the tooltip `help`; the
// title is its accessible name, and shows beside the symbol while the
// level's What's-This mode (`whatsThisActive`) is on.
WhatsThisToolButton {
    tint: enabled ? Theme.primaryText : Theme.tertiaryText
}
