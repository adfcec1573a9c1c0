import QtQuick
import Pelloquintar.Common

// The dismissible tip card of the first-run help: the title, one sentence
// and "Got it". "Got it", and Escape while the focus is in the card, call
// the owner's onDismiss; the owner records the dismissal and hides the card.
//
// The card is as wide as its text wants, at most 300 pixels (compact) or
// 360, and never wider than `containerWidth` (the parent's width unless the
// owner says otherwise); it grows in height so that the text is never cut.
// A new title fades the content in over 0.2 s, unless the desktop asks for
// less motion.
FocusScope {
    id: root

    required property string title
    required property string bodyText
    property bool compact: true
    property real containerWidth: parent ? parent.width : maxWidth

    readonly property real maxWidth: compact ? 300 : 360
    readonly property real padding: 14
    readonly property bool animating: titleAnimation.running

    signal dismiss

    readonly property real naturalWidth: Math.max(titleText.implicitWidth, bodyText.implicitWidth,
                                                  gotIt.implicitWidth) + 2 * padding

    implicitWidth: Math.min(naturalWidth, maxWidth)
    implicitHeight: content.implicitHeight + 2 * padding
    width: Math.max(0, Math.min(implicitWidth, containerWidth))
    height: implicitHeight

    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Keys.onEscapePressed: root.dismiss()

    onTitleChanged: {
        if (!Theme.reduceMotion)
            titleAnimation.restart()
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.regularMaterial
        border.width: 1
        border.color: Theme.withAlpha(Theme.primaryText, 0.08)
    }

    Column {
        id: content

        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        spacing: 8

        Text {
            id: titleText
            objectName: "title"
            width: parent.width
            text: root.title
            font: Theme.headline
            color: Theme.primaryText
            wrapMode: Text.Wrap
        }

        Text {
            id: bodyText
            objectName: "body"
            width: parent.width
            text: root.bodyText
            font: Theme.subheadline
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }

        ProminentButton {
            id: gotIt
            objectName: "gotIt"
            text: qsTr("Got it")
            small: true
            focus: true
            onClicked: root.dismiss()
        }
    }

    NumberAnimation {
        id: titleAnimation
        target: content
        property: "opacity"
        from: 0
        to: 1
        duration: 200
        easing.type: Easing.OutCubic
    }
}
