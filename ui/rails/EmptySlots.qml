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

        // The palette can go first when a rail still being made is let go of.
        DashedSlot {
            lineColor: root.colors?.secondaryText ?? "transparent"
            symbolColor: root.colors?.tertiaryText ?? "transparent"
        }
    }
}
