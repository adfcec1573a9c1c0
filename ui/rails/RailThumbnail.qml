import QtQuick

// A photo cut to a rounded square and, when asked, outlined inside its
// edge. The software renderer that tests and screenshots use cannot mask
// a picture with a shape, so the corners are covered instead: a ring in
// `cornerColor`, the colour behind the photo, whose inner edge is the
// rounded outline, clipped to the photo's square so that it never paints
// over a neighbour.
Item {
    id: root

    property string uri
    // Longest side of the picture asked for.
    property int pixelSize: 120
    property real radius: 6
    required property color cornerColor
    property color placeholderColor: Qt.rgba(0.5, 0.5, 0.5, 0.2)
    property color borderColor: "transparent"
    property real borderWidth: 0

    // A photo without a picture comes as one transparent pixel: the
    // placeholder stays.
    readonly property bool loaded: picture.status === Image.Ready && picture.implicitWidth > 1

    Rectangle {
        anchors.fill: parent
        color: root.placeholderColor
        visible: !root.loaded
    }

    Image {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        source: root.uri.length > 0 ? "image://thumbnail/" + root.pixelSize + "/" + encodeURIComponent(root.uri) : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        smooth: true
    }

    Item {
        anchors.fill: parent
        clip: true

        Rectangle {
            readonly property real ring: Math.ceil(root.radius) + 1

            x: -ring
            y: -ring
            width: root.width + 2 * ring
            height: root.height + 2 * ring
            radius: root.radius + ring
            color: "transparent"
            border.width: ring
            border.color: root.cornerColor
            antialiasing: true
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: root.borderWidth > 0
        radius: root.radius
        color: "transparent"
        border.width: root.borderWidth
        border.color: root.borderColor
        antialiasing: true
    }
}
