import QtQuick
import Pelloquintar.Common

// Why the step's last action did not go through, in red; hidden when there
// is nothing to say.
Text {
    objectName: "validationMessage"
    visible: text.length > 0
    font: Theme.footnote
    color: Theme.red
    wrapMode: Text.Wrap
}
