import QtQuick
import Pelloquintar.Common
import Pelloquintar.Review
import Pelloquintar.List

// The review of a stack a level opened: the review screen over the
// hand-off's controller. Closing it (the compare screen asks, its Back
// button, the queue runs out, or Escape while no stack can be shown) pops
// back to the level that opened it; once the review has moved on into a
// group listed further down, it opens that group's level instead.
//
// The page lets go of the controller the moment its level no longer shows
// it (release()), before the hand-off and the controller go: its keys stop
// first and nothing reads a controller that is being destroyed.
Item {
    id: root

    required property ReviewHandOff handOff
    required property BrowserLevelModel owner
    // True once the page let go of the controller.
    property bool released: false

    readonly property StackReviewController controller: !released && handOff ? handOff.controller : null

    // Lets go of the controller: the screen drops the compare screen and its
    // key hosts now, while the page waits for the stack to pop it.
    function release() {
        if (released)
            return
        released = true
        visible = false
    }

    // Where the review stands when it is closed: the level that lists the
    // continuation group of the current stack (the page's own level, or one
    // above it) opens that group; otherwise the page's level takes its row
    // back.
    function close() {
        const level = root.owner
        if (!level || released)
            return
        const queue = root.controller ? root.controller.queue : null
        const groupId = queue ? queue.currentGroupID : ""
        const stackId = queue ? queue.currentID : ""
        if (groupId.length > 0) {
            for (let lister = level; lister; lister = lister.parentLevel) {
                if (lister.activation.groupIDForRowID(groupId) !== groupId)
                    continue
                root.continuationOpened(lister, groupId, stackId)
                lister.activation.finishReviewQueue()
                lister.activation.activateGroupRowID(groupId)
                return
            }
        }
        level.activation.finishReviewQueue()
    }

    // The review is closed on a stack of a continuation group: `lister`
    // opens the group whose row has `groupId`, and the stack's row should be
    // selected in it.
    signal continuationOpened(BrowserLevelModel lister, string groupId, string stackId)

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
        enabled: !root.released
        visible: !root.released && (root.controller?.unavailable ?? false)
        onCommand: command => {
            if (command === 5)
                root.close()
        }
    }
}
