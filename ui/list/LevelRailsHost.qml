pragma ComponentBehavior: Bound
import QtQuick
import Pelloquintar.Rails
import Pelloquintar.List

// A level's list screen between its decision rails: the level's kept photos
// above, its rejected photos below, both of the level's pool; a commit ends
// with the level's refresh. The level view places its screen in
// `contentItem`. Without a session the level has no rails and `contentItem`
// is this item itself.
//
//     LevelRailsHost { level: someLevel; refresh: levelRefresh }
Item {
    id: root

    property BrowserLevelModel level: null
    property LevelRefresh refresh: null

    readonly property LevelRails rails: levelRails
    property ScopedDecisionRailsHost host: null
    readonly property Item contentItem: host !== null ? host.contentItem : root

    LevelRails {
        id: levelRails
        level: root.level
        refresh: root.refresh
    }

    Component {
        id: hostComponent
        ScopedDecisionRailsHost {
            objectName: "railsHost"
            anchors.fill: parent
            controller: levelRails.controller
            whatsThisActive: root.level?.display?.whatsThisActive ?? false
        }
    }

    // Made with this item, so that the level view finds the slot for its
    // screen once this is complete; a slice at a time while this is made
    // asynchronously. The controller lives as long as the level's view.
    Component.onCompleted: {
        if (levelRails.controller === null)
            return
        const incubator = hostComponent.incubateObject(root, {}, Qt.Asynchronous)
        if (incubator.status === Component.Ready)
            host = incubator.object as ScopedDecisionRailsHost
        else
            incubator.onStatusChanged = status => {
                if (status === Component.Ready && root)
                    root.host = incubator.object as ScopedDecisionRailsHost
            }
    }
}
