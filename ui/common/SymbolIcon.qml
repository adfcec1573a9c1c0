import QtQuick
import Pelloquintar.Common

// A symbol by name (ui/common/symbols.txt), `size` pixels square, in
// `color`. A two-layer symbol ("checkmark.circle.fill" …) draws its base in
// `secondaryColor` and its glyph in `color`; with no second colour (fully
// transparent) it is drawn in one colour. Decorative: hidden from
// accessibility.
Image {
    id: root

    property string name
    property real size: 16
    property color color: Theme.primaryText
    property color secondaryColor: "transparent"

    // Untyped: qmllint 6.4 crashes on a parameter of type color.
    function hex(value) {
        return value.toString().substring(1)
    }

    width: size
    height: size
    sourceSize.width: Math.ceil(size * Screen.devicePixelRatio)
    sourceSize.height: Math.ceil(size * Screen.devicePixelRatio)
    fillMode: Image.PreserveAspectFit
    smooth: true
    // A symbol's first picture (an SVG drawn for its colour and size) is
    // drawn on the image loader's thread, off the turn that makes a
    // screen; once shown, a new colour loads at once, with no blank frame
    // (pictures drawn before come from the cache either way).
    asynchronous: status !== Image.Ready
    source: name.length === 0 ? ""
            : "image://symbol/" + hex(color) + "/" + (secondaryColor.a > 0 ? hex(secondaryColor) : "none") + "/" + name
    Accessible.ignored: true
}
