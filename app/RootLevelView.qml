import QtQuick
import Pelloquintar.List
import Pelloquintar.App

// The root level of the group list in the browser window's detail column:
// the drill-down page over the content's root level, which follows the
// selected scope. The column sets `model` and `title`; the level reads both
// itself.
Item {
    id: root

    property QtObject model: null
    property string title
    required property RootList rootList
    property Component statsScreen: null
    property Component settingsScreen: null
    // A folder's photos are shown: the root is titled for the folder.
    property bool browsesFolder: false

    readonly property alias page: page

    BrowserLevelPage {
        id: page
        objectName: "rootLevelPage"
        anchors.fill: parent
        level: root.rootList ? root.rootList.level : null
        refresh: root.rootList ? root.rootList.refresh : null
        statsScreen: root.statsScreen
        settingsScreen: root.settingsScreen
        rootTitle: root.browsesFolder ? qsTr("Folder") : qsTr("Library")
    }
}
