import QtQuick
import Pelloquintar.Common
import Pelloquintar.Review

// The review screen: the compare screen of the queue's current stack, made
// afresh (through the loader) whenever another stack becomes current, or
// the unavailable state, with its Back button, when there is none or its
// photos are gone. A null controller (the review was closed) shows nothing
// and drops the compare screen at once.
Item {
    id: root

    required property StackReviewController controller
    // The view of a compare screen; it is given its `controller`.
    property url compareScreen: Qt.resolvedUrl("StackCompareScreen.qml")

    readonly property bool unavailable: controller?.unavailable ?? false

    // The compare screen asks to be closed, or Back was clicked.
    signal dismissRequested

    Binding {
        target: root.controller
        property: "reduceMotion"
        value: Theme.reduceMotion
        when: root.controller !== null
    }

    AppScreenBackground {
        anchors.fill: parent
        visible: root.unavailable
    }

    UnavailableStateView {
        objectName: "unavailable"
        anchors.fill: parent
        visible: root.unavailable
        title: "Stack unavailable"
        systemImage: "rectangle.stack.badge.minus"
        description: "Those photos are no longer in the current library snapshot."
    }

    ReviewBackButton {
        objectName: "unavailableBackButton"
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.top: parent.top
        anchors.topMargin: 6
        visible: root.unavailable
        tint: Theme.accent
        onClicked: root.dismissRequested()
    }

    // Keyed by the stack: a new current stack drops the old screen with all
    // its state and makes a new one.
    Loader {
        id: compareLoader
        objectName: "compareLoader"

        readonly property StackCompareController compare: root.controller?.compare ?? null
        // The controller of the screen loaded now.
        property StackCompareController shown: null

        anchors.fill: parent
        function reload() {
            if (compare === null) {
                shown = null
                setSource("")
                return
            }
            // Completion and the first change may both ask for the same
            // stack: a second screen would drop the first one's state.
            if (item !== null && shown === compare)
                return
            shown = compare
            setSource("", {})
            setSource(root.compareScreen, {"controller": compare})
        }

        onCompareChanged: reload()
        Component.onCompleted: reload()
    }

    Connections {
        target: compareLoader.item
        ignoreUnknownSignals: true
        function onDismissRequested() {
            root.dismissRequested()
        }
    }
}
