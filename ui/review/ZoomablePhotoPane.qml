import QtQuick
import Pelloquintar.Common
import Pelloquintar.Review

// One photo fitted into its pane on black, with an optional title badge in
// the top-left corner and an optional accent frame. It does not zoom by
// itself: MagnifiedContent around it does. The picture is asked for at
// `maxPixelSize` through the thumbnail cache, never at full size; a photo
// that fails to load says so on the black pane (a damaged file, a library
// photo without one). Given the model whose zoom
// shows it (`zoomModel`), a zoom past what that picture holds loads the
// part in view at the resolution the zoom needs over it (PhotoDetailLayer).
Item {
    id: root

    property string uri
    // No badge when empty.
    property string title
    // "accent", "secondary", "keep", "favorite" or "reject".
    property string badgeStyle: "secondary"
    // Where the badge stands from the top; a screen with chips there moves it down.
    property real badgeTop: 10
    // The photo's offset inside the pane while the caller drags it.
    property size dragTranslation: Qt.size(0, 0)
    property bool emphasized: false
    property int maxPixelSize: 1024
    // The compare model whose scale and offset zoom this pane; none: no
    // detail beyond the first picture.
    property StackCompareModel zoomModel: null
    readonly property alias detail: detail

    readonly property string imageSource: uri.length > 0
                                          ? "image://thumbnail/" + maxPixelSize + "/" + encodeURIComponent(uri) : ""
    // A photo without a picture comes as one transparent pixel.
    readonly property bool unreadable: picture.status === Image.Error
                                       || (picture.status === Image.Ready && picture.implicitWidth <= 1)
    readonly property bool loaded: picture.status === Image.Ready && !unreadable
    // The unreadable photo's file is gone rather than damaged; the caller
    // knows where the photo's file should be.
    property bool fileGone: false
    // The loaded picture's size (zero until then): its aspect ratio is the
    // photo's.
    readonly property size pictureSize: Qt.size(picture.implicitWidth, picture.implicitHeight)
    // Where the picture is drawn in the pane, fitted.
    readonly property rect paintedRect: Qt.rect(picture.x + (picture.width - picture.paintedWidth) / 2,
                                                picture.y + (picture.height - picture.paintedHeight) / 2,
                                                picture.paintedWidth, picture.paintedHeight)

    // Each picture the pane receives, by its source.
    signal imageLoaded(string source)

    function badgeColor(style) {
        switch (style) {
        case "accent":
            return Theme.accent
        case "keep":
            return Theme.green
        case "favorite":
            return Theme.pink
        case "reject":
            return Theme.red
        }
        return Theme.gray
    }

    Item {
        anchors.fill: parent
        clip: true

        Rectangle {
            anchors.fill: parent
            color: "black"
        }

        Image {
            id: picture
            objectName: "picture"
            x: root.dragTranslation.width
            y: root.dragTranslation.height
            width: root.width
            height: root.height
            source: root.imageSource
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
            onStatusChanged: {
                if (status === Image.Ready && implicitWidth > 1)
                    root.imageLoaded(root.imageSource)
            }
        }

        PhotoDetailLayer {
            id: detail
            objectName: "detail"
            model: root.zoomModel
            uri: root.zoomModel !== null && root.visible ? root.uri : ""
            viewSize: Qt.size(root.width, root.height)
            pictureRect: picture.status === Image.Ready ? root.paintedRect : Qt.rect(0, 0, 0, 0)
            baseImageSize: picture.status === Image.Ready ? Qt.size(picture.implicitWidth, picture.implicitHeight)
                                                          : Qt.size(0, 0)
        }

        Column {
            objectName: "unreadableState"
            anchors.centerIn: parent
            width: Math.min(parent.width - 24, 320)
            spacing: 8
            visible: root.unreadable

            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "exclamationmark.triangle"
                size: 32
                color: Qt.rgba(1, 1, 1, 0.7)
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.fileGone ? "This photo's file is gone" : "This photo can't be read"
                textFormat: Text.PlainText
                font: Theme.weighted(Theme.callout, Font.DemiBold)
                color: Qt.rgba(1, 1, 1, 0.85)
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.fileGone ? "It was moved or deleted outside Pelloquintar." : "Its file is damaged or incomplete."
                textFormat: Text.PlainText
                font: Theme.footnote
                color: Qt.rgba(1, 1, 1, 0.6)
            }
        }

        Rectangle {
            objectName: "badge"
            visible: root.title.length > 0
            x: 10
            y: root.badgeTop
            width: badgeText.implicitWidth + 20
            height: badgeText.implicitHeight + 10
            radius: height / 2
            color: Theme.withAlpha(root.badgeColor(root.badgeStyle), 0.92)

            Text {
                id: badgeText
                anchors.centerIn: parent
                text: root.title
                textFormat: Text.PlainText
                font: Theme.weighted(Theme.caption, Font.DemiBold)
                color: "white"
            }
        }
    }

    Rectangle {
        objectName: "frame"
        anchors.fill: parent
        visible: root.emphasized
        color: "transparent"
        border.width: 3
        border.color: Theme.accent
    }
}
