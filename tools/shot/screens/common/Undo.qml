import QtQuick
import Pelloquintar.Common

// Undo badges as the rails place them (overhanging a 48-pixel thumbnail by
// 4 pixels up and right) and as the sheets do (inside a tile's corner).
Item {
    id: root

    required property list<string> photos

    AppScreenBackground {
        anchors.fill: parent
    }

    Row {
        x: 28
        y: 40
        spacing: 6

        Repeater {
            model: root.photos

            Item {
                id: cell
                required property string modelData
                width: 52
                height: 52

                Rectangle {
                    x: 4
                    width: 48
                    height: 48
                    clip: true
                    color: Theme.separator

                    Image {
                        anchors.fill: parent
                        source: "image://thumbnail/120/" + encodeURIComponent(cell.modelData)
                        fillMode: Image.PreserveAspectCrop
                    }
                }
                DecisionThumbUndoButton {
                    x: cell.width - width + 4
                    y: -4
                    help: "Undo Remove — restore to review"
                    accessibilityLabel: "Undo remove"
                    accessibilityHint: "Restores this photo to the review queue"
                }
            }
        }
    }

    Row {
        x: 28
        y: 110
        spacing: 12

        Repeater {
            model: root.photos.slice(0, 3)

            Item {
                id: tile
                required property string modelData
                width: 110
                height: 110

                Image {
                    anchors.fill: parent
                    source: "image://thumbnail/240/" + encodeURIComponent(tile.modelData)
                    fillMode: Image.PreserveAspectCrop
                }
                Item {
                    anchors.top: parent.top
                    anchors.right: parent.right
                    width: 44
                    height: 44

                    DecisionThumbUndoButton {
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 2
                        help: "Undo Keep — back to review"
                        accessibilityLabel: "Undo keep"
                        accessibilityHint: "Restores this photo to the review queue"
                    }
                }
            }
        }
    }
}
