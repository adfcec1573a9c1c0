pragma ComponentBehavior: Bound
import QtQuick
import Pelloquintar.Rails

// The four dashed places of an empty rail; not read out.
Row {
    id: root

    required property RailPalette colors

    spacing: 4
    Accessible.ignored: true

    Repeater {
        model: 4

        DashedSlot {
            lineColor: root.colors.secondaryText
            symbolColor: root.colors.tertiaryText
        }
    }
}
