pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Review

// The plate of the three rating buttons, Favorite, Keep and Reject. It keeps
// no state: the button of `currentRating` (a Rating; anything else selects
// none) is drawn selected, and a click reports the button's action
// once through triggered(); the owner rates and rebuilds the plate.
//
// Of its three layouts it shows the first whose natural width fits the
// width it is given: titles in the body font (variant 0), titles in the
// smaller font (1), symbols only (2, also when nothing fits). The plate's
// opacity dims its material only; the buttons stay opaque.
Item {
    id: root

    property var currentRating: undefined
    property real plateOpacity: 0.7
    // The plate's material; the compare screen, always dark, gives its own.
    property color material: Theme.thinMaterial
    // The screen's What's-This copy.
    property bool whatsThisActive: false
    // The focused photo is a file of a folder: its rejects go to the Trash
    // or a folder, never to an album.
    property bool folderPhoto: false

    // "favorite", "keep" or "reject", and the rating it stands for.
    signal triggered(string action, int rating)

    readonly property var actions: [
        {
            "action": "favorite", "rating": Rating.Favorite, "title": "Favorite", "symbol": "heart.fill", "tint": Theme.pink,
            "help": "Keep and mark Favorite · Key 3", "hint": "Keeps the photo and marks it as a favorite"
        },
        {
            "action": "keep", "rating": Rating.Keep, "title": "Keep", "symbol": "checkmark", "tint": Theme.green,
            "help": "Keep in library · Key 2", "hint": "Keeps the photo in the library"
        },
        {
            "action": "reject", "rating": Rating.Reject, "title": "Reject", "symbol": "xmark", "tint": Theme.red,
            "help": root.folderPhoto ? "Stage for Rejected commit (Trash or folder) · Key 1"
                                     : "Stage for Rejected commit (delete or album) · Key 1",
            "hint": "Stages this photo for the Rejected list"
        }
    ]

    // Per variant: button spacing, plate padding, button padding, titles
    // shown, font.
    readonly property var variants: [
        {"spacing": 8, "plateH": 12, "plateV": 10, "buttonH": 14, "buttonV": 10, "titles": true, "font": Theme.weighted(Theme.body, Font.DemiBold)},
        {"spacing": 6, "plateH": 8, "plateV": 8, "buttonH": 10, "buttonV": 8, "titles": true, "font": Theme.weighted(Theme.subheadline, Font.DemiBold)},
        {"spacing": 8, "plateH": 8, "plateV": 8, "buttonH": 12, "buttonV": 8, "titles": false, "font": Theme.weighted(Theme.subheadline, Font.DemiBold)}
    ]
    readonly property real horizontalMargin: 8
    readonly property real bottomMargin: 10

    function symbolSize(font) {
        return Math.round(font.pixelSize)
    }
    function buttonWidth(variant, index) {
        const v = variants[variant]
        const content = symbolSize(v.font) + (v.titles ? 6 + titleWidth(index, variant) : 0)
        return Math.max(44, content + 2 * v.buttonH)
    }
    function titleWidth(index, variant) {
        return (variant === 0 ? bodyMetrics : smallMetrics).advanceWidth(actions[index].title)
    }
    function naturalWidth(variant) {
        const v = variants[variant]
        return buttonWidth(variant, 0) + buttonWidth(variant, 1) + buttonWidth(variant, 2) + 2 * v.spacing + 2 * v.plateH
    }
    // The first variant that fits, judged on the width alone.
    readonly property int variant: {
        const available = width - 2 * horizontalMargin
        for (let k = 0; k < 2; ++k) {
            if (naturalWidth(k) <= available)
                return k
        }
        return 2
    }

    implicitWidth: naturalWidth(0) + 2 * horizontalMargin
    implicitHeight: plate.height + bottomMargin

    FontMetrics {
        id: bodyMetrics
        font: root.variants[0].font
    }
    FontMetrics {
        id: smallMetrics
        font: root.variants[1].font
    }

    Item {
        id: plate
        objectName: "plate"

        readonly property var layout: root.variants[root.variant]

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.bottomMargin
        width: buttons.implicitWidth + 2 * layout.plateH
        height: buttons.implicitHeight + 2 * layout.plateV

        Accessible.role: Accessible.Grouping
        Accessible.name: "Rate photo"

        Rectangle {
            objectName: "plateMaterial"
            anchors.fill: parent
            radius: 14
            color: root.material
            opacity: root.plateOpacity
        }

        Row {
            id: buttons
            anchors.centerIn: parent
            spacing: plate.layout.spacing

            Repeater {
                model: root.actions

                delegate: AbstractButton {
                    id: button

                    required property var modelData
                    required property int index
                    readonly property bool selected: root.currentRating === button.modelData.rating
                    readonly property color tint: button.modelData.tint

                    objectName: button.modelData.action + "Button"
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    text: button.modelData.title
                    // The content stands in the middle of a button widened to 44.
                    leftPadding: Math.max(plate.layout.buttonH, (implicitWidth - implicitContentWidth) / 2)
                    rightPadding: leftPadding
                    implicitWidth: root.buttonWidth(root.variant, button.index)
                    implicitHeight: Math.max(44, implicitContentHeight + 2 * plate.layout.buttonV)
                    checkable: false

                    ToolTip.text: button.modelData.help
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    Accessible.name: button.modelData.title
                    Accessible.description: button.modelData.hint
                    Accessible.checkable: true
                    Accessible.checked: selected

                    background: Rectangle {
                        radius: 10
                        color: button.selected ? button.tint : "white"
                        border.width: 1.5
                        border.color: Qt.rgba(button.tint.r, button.tint.g, button.tint.b, button.selected ? 0 : 0.55)
                        opacity: button.pressed ? 0.8 : 1
                    }
                    contentItem: Row {
                        spacing: 6
                        SymbolIcon {
                            objectName: "symbol"
                            anchors.verticalCenter: parent.verticalCenter
                            name: button.modelData.symbol
                            size: root.symbolSize(plate.layout.font)
                            color: button.selected ? "white" : button.tint
                        }
                        Text {
                            objectName: "title"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: plate.layout.titles
                            text: button.text
                            textFormat: Text.PlainText
                            font: plate.layout.font
                            color: button.selected ? "white" : button.tint
                        }
                    }

                    onClicked: root.triggered(button.modelData.action, button.modelData.rating)
                }
            }
        }

        WhatsThisLabel {
            text: "Keep stays · Reject waits for Commit"
            edge: Qt.TopEdge
            anchor: Qt.AlignHCenter
            active: root.whatsThisActive
        }
    }
}
