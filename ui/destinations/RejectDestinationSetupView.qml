import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Destinations

// The sheet that asks where one photo source's rejected photos go, over the
// controller a presenter made for that source. Modal, 480 × 520 (within
// 440–520 × 420–640, and never larger than the window), with a title bar
// whose one button is "Not Now" on the first step and "Back" after it;
// Escape does the same. Steps change with a 0.2 s cross-fade, at once when
// the desktop asks for less motion.
//
// It never closes itself: the presenter closes it on saved() or
// cancelled(). Opening it prepares the controller; closing it resets the
// controller, so that the next opening starts afresh.
Dialog {
    id: sheet

    required property RejectDestinationSetupController controller

    signal saved
    signal cancelled

    readonly property size minimumSize: Qt.size(440, 420)
    readonly property size idealSize: Qt.size(480, 520)
    readonly property size maximumSize: Qt.size(520, 640)

    // The window's overlay, where the sheet is shown whatever item holds it.
    readonly property Item overlay: Overlay.overlay

    anchors.centerIn: Overlay.overlay
    width: Math.min(Math.max(idealSize.width, minimumSize.width), maximumSize.width,
                    overlay ? overlay.width : idealSize.width)
    height: Math.min(Math.max(idealSize.height, minimumSize.height), maximumSize.height,
                     overlay ? overlay.height : idealSize.height)
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    focus: true

    onAboutToShow: {
        controller.prepareOnAppear()
        showStep(false)
    }
    onOpened: stack.forceActiveFocus()

    // Return presses the card or button that has the focus from Tab; the
    // steps choose no default, so the focus stays where the step puts it.
    DialogKeys {
        focusesOnOpen: false
    }
    // A sheet opened again while it was fading out keeps its new state.
    onClosed: {
        if (!visible)
            controller.reset()
    }

    Connections {
        target: sheet.controller
        function onStepChanged() {
            sheet.showStep(sheet.visible && !Theme.reduceMotion)
        }
        function onSaved() {
            sheet.saved()
        }
        function onCancelled() {
            sheet.cancelled()
        }
    }

    // The step views, by the depth they sit at.
    function stepComponent(depth: int): Component {
        if (depth === 0)
            return chooseStep
        if (depth === 2)
            return albumListStep
        return controller.relocatePicker === RejectDestinationSetupController.PhotosAlbum ? albumStep : folderStep
    }

    function showStep(animated: bool) {
        const wanted = controller.step + 1
        const operation = animated ? StackView.Transition : StackView.Immediate
        if (stack.depth > wanted) {
            stack.pop(stack.get(wanted - 1), operation)
        } else {
            while (stack.depth < wanted)
                stack.push(stepComponent(stack.depth), {controller: sheet.controller}, operation)
        }
    }

    background: AppScreenBackground {
        border.width: 1
        border.color: Theme.separator
    }

    header: Item {
        implicitHeight: 44

        Button {
            objectName: "toolbarButton"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: sheet.controller.toolbarLabel
            font: Theme.body
            focusPolicy: Qt.TabFocus
            onClicked: sheet.controller.goBack()
        }

        Text {
            objectName: "navigationTitle"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 2 * 110)
            text: sheet.controller.navigationTitle
            font: Theme.headline
            color: Theme.primaryText
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.TitleBar
        }

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.separator
        }
    }

    StackView {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        clip: true
        Keys.onEscapePressed: sheet.controller.goBack()
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.controller.navigationTitle

        pushEnter: Theme.reduceMotion ? null : fadeIn
        pushExit: Theme.reduceMotion ? null : fadeOut
        popEnter: Theme.reduceMotion ? null : fadeIn
        popExit: Theme.reduceMotion ? null : fadeOut
    }

    Transition {
        id: fadeIn
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: 200
            easing.type: Easing.InOutQuad
        }
    }

    Transition {
        id: fadeOut
        NumberAnimation {
            property: "opacity"
            from: 1
            to: 0
            duration: 200
            easing.type: Easing.InOutQuad
        }
    }

    Component {
        id: chooseStep
        ChooseDestinationStep {}
    }

    Component {
        id: albumStep
        AlbumStep {}
    }

    Component {
        id: folderStep
        FolderStep {}
    }

    Component {
        id: albumListStep
        AlbumListStep {}
    }
}
