import QtQuick
import Pelloquintar.Common
import Pelloquintar.Review
import Pelloquintar.List

// The review of a stack a level opened: the review screen over the
// hand-off's controller. Closing it (the compare screen asks, the queue
// runs out, or Escape while no stack can be shown) pops back to the level
// that opened it.
Item {
    id: root

    required property ReviewHandOff handOff
    required property BrowserLevelModel owner

    readonly property StackReviewController controller: handOff ? handOff.controller : null

    function close() {
        root.owner?.finishReviewQueue()
    }

    StackReviewScreen {
        id: screen
        objectName: "stackReviewScreen"
        anchors.fill: parent
        controller: root.controller
        onDismissRequested: root.close()
    }

    // The compare screen takes its own keys; without one only Escape means
    // something.
    BrowserKeyHost {
        objectName: "unavailableKeys"
        canGoBack: true
        visible: root.controller?.unavailable ?? true
        onCommand: command => {
            if (command === 5)
                root.close()
        }
    }
}
