import QtQuick
import Pelloquintar.Common

// A cover photo cut to a rounded square. The software renderer that tests
// and screenshots use cannot mask a picture with a shape, so the corners
// are covered instead: a ring in `cornerColor` (the colour behind the
// photo) whose inner edge is the rounded outline. A photo that gives no
// picture (a damaged file) shows a warning sign on the grey square instead
// of staying blank. Decorative.
Item {
    id: root

    property string uri
    // Longest side of the picture asked for, in pixels.
    property int pixelSize: 80
    property real radius: 4
    property color cornerColor: "transparent"
    property color borderColor: "transparent"
    property real borderWidth: 0

    // A photo without a picture comes as one transparent pixel.
    readonly property bool unreadable: picture.status === Image.Error
                                       || (picture.status === Image.Ready && picture.implicitWidth <= 1)
    readonly property bool loaded: picture.status === Image.Ready && !unreadable

    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Qt.rgba(0.5, 0.5, 0.5, 0.2)
        visible: !root.loaded
    }

    // Made only for a photo that cannot be read: every row has thumbnails.
    // qmllint disable unqualified
    Loader {
        anchors.centerIn: parent
        active: root.unreadable
        sourceComponent: SymbolIcon {
            objectName: "unreadableMark"
            name: "exclamationmark.triangle"
            size: Math.max(10, Math.min(28, Math.min(root.width, root.height) * 0.4))
            color: Theme.secondaryText
        }
    }
    // qmllint enable unqualified

    Image {
        id: picture
        anchors.fill: parent
        source: root.uri.length > 0
                ? "image://thumbnail/" + Math.max(1, Math.round(root.pixelSize)) + "/" + encodeURIComponent(root.uri) : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        smooth: true
        cache: true
    }

    Item {
        anchors.fill: parent
        clip: true
        visible: root.cornerColor.a > 0 && root.radius > 0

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
