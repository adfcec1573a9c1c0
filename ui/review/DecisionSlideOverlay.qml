import QtQuick
import Pelloquintar.Review

// The rated photo sliding out of the photo area after a rating in
// single-photo mode: down for a reject, up for a keep, fading to 75 %. The
// picture is the pane's own when it had loaded it (the same image URL, so
// the same picture), else a 320-pixel thumbnail; fitted, filling the area.
// Decorative: it takes no input and is hidden from accessibility. The owner
// clips the photo area, so that the photo leaves it at its edge.
Item {
    id: root

    required property StackCompareController controller
    // Follows the controller's progress with the slide's ease-in; jumps when
    // no slide runs.
    property real shownProgress: controller.presentation.decisionSlideProgress

    visible: controller.presentation.decisionSlideActive
    enabled: false
    Accessible.ignored: true

    Behavior on shownProgress {
        enabled: root.controller.presentation.decisionSlideActive
        NumberAnimation {
            duration: root.controller.presentation.slideAnimationMs
            easing.type: Easing.InQuad
        }
    }

    Image {
        objectName: "slideImage"
        x: 0
        y: root.controller.presentation.slideOffsetY(root.shownProgress, root.height)
        width: root.width
        height: root.height
        opacity: root.controller.presentation.slideOpacity(root.shownProgress)
        source: root.visible ? root.controller.presentation.decisionSlideImageSource : ""
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: true
        smooth: true
    }
}
