import QtQuick
import Pelloquintar.Review

// The photo-navigation drag of the compare screen's photo area, put beside
// the photo pane's own pinch and pan handlers: it moves nothing itself and
// hands the drag's translation to the controller while it moves and when
// it ends. It is always attached; the controller ignores drags on a
// zoomed-in photo and during a decision slide.
DragHandler {
    id: root

    required property StackCompareController controller
    // The last translation seen, handed over at the end.
    property vector2d lastTranslation: Qt.vector2d(0, 0)

    target: null
    dragThreshold: 28
    // Hands the point over to the pane's own handlers (panning a zoomed-in
    // photo) when they ask, and takes it from items that only pressed.
    grabPermissions: PointerHandler.CanTakeOverFromItems | PointerHandler.ApprovesTakeOverByAnything

    onActiveTranslationChanged: {
        if (!active)
            return
        lastTranslation = activeTranslation
        controller.photoDragChanged(Qt.size(activeTranslation.x, activeTranslation.y))
    }
    onActiveChanged: {
        if (active) {
            lastTranslation = Qt.vector2d(0, 0)
            return
        }
        controller.photoDragEnded(Qt.size(lastTranslation.x, lastTranslation.y))
    }
}
