import QtQuick
import Pelloquintar.Stats

// The statistics screen at the size it is given.
Item {
    id: root

    required property StatsScreenModel model

    CleanupStatsView {
        anchors.fill: parent
        model: root.model
    }
}
