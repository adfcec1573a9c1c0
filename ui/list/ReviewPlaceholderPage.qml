import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.List

// Stands for the stack review while it is not wired in: how many stacks
// the review was handed and a Back button (also Escape) that closes it.
Item {
    id: root

    required property var handOff
    required property BrowserLevelModel owner

    function close() {
        root.owner?.finishReviewQueue()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.windowBackground
    }

    BrowserKeyHost {
        canGoBack: true
        // Only Escape means something here.
        onCommand: command => {
            if (command === 5)
                root.close()
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 12

        Text {
            objectName: "reviewTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Stack review")
            font: Theme.title2
            color: Theme.primaryText
        }

        Text {
            objectName: "reviewCount"
            anchors.horizontalCenter: parent.horizontalCenter
            readonly property int count: root.handOff ? root.handOff.itemCount : 0
            text: count === 1 ? qsTr("1 stack to review") : qsTr("%1 stacks to review").arg(count)
            font: Theme.body
            color: Theme.secondaryText
        }

        Button {
            objectName: "reviewBack"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Back")
            focusPolicy: Qt.NoFocus
            onClicked: root.close()
        }
    }
}
