import QtQuick
import Pelloquintar.List

// The toolbar of a level, in order: "Cleanup Stats" (root only), the list
// filter button and "View Options". The application hands in its
// statistics and settings sheets as components.
Row {
    id: toolbar

    required property ListOptions options
    property bool isRoot: true
    // The level's axis (raw value).
    property string axis: "kitDefault"
    property Component statsScreen: null
    property Component settingsScreen: null

    // The "View Options" control.
    readonly property alias viewOptions: optionsControl

    signal axisPicked(string axis)

    spacing: 2

    CleanupStatsToolbarButton {
        visible: toolbar.isRoot
        statsScreen: toolbar.statsScreen
    }

    ListFilterButton {
        options: toolbar.options
    }

    BrowserOptionsToolbarControl {
        id: optionsControl
        axis: toolbar.axis
        isRoot: toolbar.isRoot
        options: toolbar.options
        settingsScreen: toolbar.settingsScreen
        onAxisPicked: (axis) => toolbar.axisPicked(axis)
    }
}
