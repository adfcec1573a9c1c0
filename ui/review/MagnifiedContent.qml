import QtQuick
import Pelloquintar.Review

// Zooms and pans its content by the compare model's scale and offset, so
// that every pane bound to the same model moves together. A pinch zooms
// about the point where it began, a drag pans a zoomed photo (where panning
// is allowed), and precise two-finger scrolling pans it too. With a mouse,
// the wheel with Ctrl zooms about the pointer (in the grid it first opens
// the focused photo, as a pinch does) and a double-click (where panning is
// allowed) toggles between the fit and actual size. All the maths is the
// MagnificationController's, the handlers only forward. Zoom changes
// the model announces (a reset, a zoom onto the subject, the snap back after
// a pinch) are animated; gestures follow the fingers directly.
Item {
    id: root

    required property StackCompareModel model
    // Pixel size of the shown picture, for its aspect ratio.
    property size imageSize: Qt.size(0, 0)
    property bool allowsPan: false
    readonly property MagnificationController magnification: zoom

    default property alias content: holder.data

    signal pinchStarted

    // The zoom as drawn: the model's, eased when it asks for it.
    property real shownScale: model.zoom.scale
    property real shownX: model.zoom.offset.width
    property real shownY: model.zoom.offset.height
    property int animationMs: 0
    property int animationEasing: Easing.OutQuad

    function animateNextChange(ms, easing) {
        animationMs = ms
        animationEasing = easing
        animationEnd.interval = ms
        animationEnd.restart()
    }

    Behavior on shownScale {
        enabled: root.animationMs > 0
        NumberAnimation {
            duration: root.animationMs
            easing.type: root.animationEasing
        }
    }
    Behavior on shownX {
        enabled: root.animationMs > 0
        NumberAnimation {
            duration: root.animationMs
            easing.type: root.animationEasing
        }
    }
    Behavior on shownY {
        enabled: root.animationMs > 0
        NumberAnimation {
            duration: root.animationMs
            easing.type: root.animationEasing
        }
    }

    Timer {
        id: animationEnd
        onTriggered: root.animationMs = 0
    }

    Connections {
        target: root.model.zoom
        function onZoomResetAnimated() {
            root.animateNextChange(200, Easing.OutQuad)
        }
        function onZoomAnimated() {
            root.animateNextChange(250, Easing.InOutQuad)
        }
    }

    MagnificationController {
        id: zoom
        model: root.model
        imageSize: root.imageSize
        viewSize: Qt.size(root.width, root.height)
        devicePixelRatio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
        allowsPan: root.allowsPan
        onPinchStarted: root.pinchStarted()
        onSnapBackAnimated: root.animateNextChange(zoom.snapBackMs, Easing.OutQuad)
    }

    ScrollPanFilter {
        item: root
        active: zoom.zoomed
        onPan: delta => zoom.scrollPan(delta)
    }

    Item {
        id: holder
        objectName: "magnified"
        width: root.width
        height: root.height
        transform: [
            Scale {
                origin.x: holder.width / 2
                origin.y: holder.height / 2
                xScale: root.shownScale
                yScale: root.shownScale
            },
            Translate {
                x: root.shownX
                y: root.shownY
            }
        ]
    }

    PinchHandler {
        id: pinch
        // Where the pinch began: its anchor.
        property point startLocation: Qt.point(0, 0)

        target: null
        onActiveChanged: {
            if (active)
                startLocation = centroid.position
            else
                zoom.pinchEnded()
        }
        onActiveScaleChanged: {
            if (active)
                zoom.pinchChanged(activeScale, zoom.pinchAnchor(startLocation))
        }
    }

    WheelHandler {
        objectName: "wheelZoom"
        target: null
        acceptedModifiers: Qt.ControlModifier
        onWheel: event => {
            if (!root.allowsPan)
                root.pinchStarted()
            zoom.wheelZoom(event.angleDelta.y !== 0 ? event.angleDelta.y : event.angleDelta.x, point.position)
        }
    }

    TapHandler {
        objectName: "doubleClickZoom"
        enabled: root.allowsPan
        acceptedButtons: Qt.LeftButton
        onDoubleTapped: eventPoint => zoom.toggleActualSize(eventPoint.position)
    }

    // Panning a fitted photo moves nothing: the drag leaves such photos to
    // the screen's swipe navigation.
    DragHandler {
        target: null
        dragThreshold: 4
        enabled: (root.allowsPan && zoom.zoomed) || zoom.gestureActive
        onActiveTranslationChanged: {
            if (active)
                zoom.dragChanged(Qt.size(activeTranslation.x, activeTranslation.y))
        }
        onActiveChanged: {
            if (!active)
                zoom.dragEnded()
        }
    }
}
