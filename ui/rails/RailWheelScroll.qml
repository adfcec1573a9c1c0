import QtQuick

// Lets a mouse wheel, which turns vertically, move a sideways strip along:
// a notch moves it 60 pixels, a touchpad's vertical stroke by its pixels.
// Sideways strokes stay with the strip itself.
WheelHandler {
    id: handler

    required property Flickable flickable

    target: null
    orientation: Qt.Vertical
    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad

    onWheel: event => {
        const delta = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 2
        if (delta === 0) {
            event.accepted = false
            return
        }
        const strip = handler.flickable
        const start = strip.originX - strip.leftMargin
        const end = Math.max(start, strip.originX + strip.contentWidth + strip.rightMargin - strip.width)
        strip.contentX = Math.max(start, Math.min(end, strip.contentX - delta))
    }
}
