import QtQuick
import QtQuick.Window
import Pelloquintar.Common
import Pelloquintar.Rails

// Both rails around a stand-in for a screen's content, as the rails host
// lays them out, and, when asked, one of the two sheets open over them.
Item {
    id: root

    required property DecisionAssetListModel kept
    required property DecisionAssetListModel rejected
    required property RejectDestinationTexts texts
    required property bool railsDark
    // "kept", "rejected" or nothing.
    property string openSheet: ""

    AppScreenBackground {
        anchors.fill: parent
    }

    KeptPhotosRail {
        id: keptRail
        width: parent.width
        assets: root.kept
        dark: root.railsDark
    }

    Text {
        anchors.centerIn: parent
        text: "Group content"
        font: Theme.title3
        color: Theme.tertiaryText
    }

    RejectedPhotosRail {
        width: parent.width
        anchors.bottom: parent.bottom
        assets: root.rejected
        destinationTexts: root.texts
        dark: root.railsDark
    }

    KeptPhotosSheet {
        id: keptSheet
        assets: root.kept
    }

    RejectedPhotosSheet {
        id: rejectedSheet
        assets: root.rejected
        destinationTexts: root.texts
    }

    // A sheet needs the window, which the item has only once it is shown.
    Timer {
        running: root.openSheet.length > 0 && root.Window.window !== null
        interval: 0
        onTriggered: {
            if (root.openSheet === "kept")
                keptSheet.open()
            else
                rejectedSheet.open()
        }
    }
}
