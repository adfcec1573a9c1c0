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
    // The level's What's-This copy: the buttons show their titles.
    property bool whatsThisActive: false

    // The "View Options" control.
    readonly property alias viewOptions: optionsControl

    signal axisPicked(string axis)

    spacing: 2

    CleanupStatsToolbarButton {
        visible: toolbar.isRoot
        statsScreen: toolbar.statsScreen
        whatsThisActive: toolbar.whatsThisActive
    }

    ListFilterButton {
        options: toolbar.options
        whatsThisActive: toolbar.whatsThisActive
    }

    BrowserOptionsToolbarControl {
        id: optionsControl
        axis: toolbar.axis
        isRoot: toolbar.isRoot
        options: toolbar.options
        settingsScreen: toolbar.settingsScreen
        whatsThisActive: toolbar.whatsThisActive
        onAxisPicked: (axis) => toolbar.axisPicked(axis)
    }
}
