import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.App

// The window's line while another Pelloquintar process holds the stored
// decisions (StoreWaitNotice): a bar along the window's foot, shown only
// while the wait lasts, with a spinning indicator and the notice's words.
Rectangle {
    id: bar
    objectName: "storeWaitBar"

    // The window's; null until the composition root hands it in.
    property StoreWaitNotice notice: null

    visible: notice !== null && notice.waiting
    implicitHeight: visible ? Math.max(32, line.implicitHeight + 12) : 0
    color: Theme.barMaterial

    Accessible.role: Accessible.StatusBar
    Accessible.name: line.text

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: Theme.separator
    }

    BusyIndicator {
        id: spinner
        anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
        width: 18
        height: 18
        padding: 0
        running: bar.visible
    }

    Text {
        id: line
        objectName: "storeWaitText"
        anchors {
            left: spinner.right
            leftMargin: 8
            right: parent.right
            rightMargin: 12
            verticalCenter: parent.verticalCenter
        }
        text: bar.notice ? bar.notice.text : ""
        font: Theme.callout
        color: Theme.secondaryText
        elide: Text.ElideRight
    }
}
