import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// The button a card or a sheet leads with: filled with its tint (the accent
// colour unless given) and labelled in white; `small` for cards and rails.
// Disabled, it turns grey so that it does not look pressable.
Button {
    id: control

    property color tint: Theme.accent
    property bool small: false

    font: small ? Theme.subheadline : Theme.body
    topPadding: small ? 3 : 5
    bottomPadding: small ? 3 : 5
    leftPadding: small ? 10 : 14
    rightPadding: small ? 10 : 14

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.enabled ? "white" : Theme.tertiaryText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitHeight: control.small ? 22 : 28
        radius: 5
        color: !control.enabled ? Theme.withAlpha(Theme.gray, 0.3)
                                : control.down ? Qt.darker(control.tint, 1.2) : control.tint
    }

    FocusRing {
        button: control
    }
}
