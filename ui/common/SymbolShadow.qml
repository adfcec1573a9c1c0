import QtQuick

// The faint shadow under a round badge: the disc ("circle.fill") in black
// at 35 %, drawn as SymbolIcon draws it. A plain picture with a fixed
// source: a rail makes one or two for every cell it shows, and none of
// SymbolIcon's bindings would change anything here. Decorative, and
// without an accessibility object of its own.
Image {
    property real size: 16
    // The ratio of the screen the badge is on.
    property real devicePixelRatio: 1

    width: size
    height: size
    sourceSize.width: Math.ceil(size * devicePixelRatio)
    sourceSize.height: Math.ceil(size * devicePixelRatio)
    fillMode: Image.PreserveAspectFit
    smooth: true
    // As SymbolIcon: the first picture is drawn off the main thread.
    asynchronous: status !== Image.Ready
    source: "image://symbol/59000000/none/circle.fill"
}
