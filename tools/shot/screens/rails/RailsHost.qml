import QtQuick
import QtQuick.Window
import Pelloquintar.Common
import Pelloquintar.Rails

// The rails host around a stand-in for a screen's content, with whatever
// its controller wants shown (the confirmation, the summary) open.
Item {
    id: root

    required property DecisionRailsController controller
    property string contentText: "Group content"

    AppScreenBackground {
        anchors.fill: parent
    }

    ScopedDecisionRailsHost {
        id: host
        anchors.fill: parent
        controller: root.controller

        Text {
            anchors.centerIn: parent
            text: root.contentText
            font: Theme.title3
            color: Theme.tertiaryText
        }
    }

    // Popups need the window, which the item has only once it is shown.
    Timer {
        running: root.Window.window !== null
        interval: 0
        onTriggered: host.openWanted()
    }
}
