import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Rails

// A rail's title block ("Kept" or "Rejected" over its scope line) as a
// plain button over its whole rectangle: it opens the rail's sheet. It
// carries the rail's What's-This label at its leading side.
AbstractButton {
    id: root

    required property string title
    required property string scopeLine
    required property string help
    required property string whatsThisText
    property int whatsThisEdge: Qt.TopEdge
    property bool whatsThisActive: false
    required property RailPalette colors

    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    ToolTip.text: help
    ToolTip.visible: hovered && help.length > 0
    ToolTip.delay: 600

    Accessible.role: Accessible.Button
    Accessible.name: title + ", " + scopeLine
    Accessible.description: help

    // The palette can go first when a rail still being made is let go of.
    contentItem: Column {
        spacing: 2

        Text {
            objectName: "title"
            text: root.title
            font: Theme.weighted(Theme.subheadline, Font.DemiBold)
            color: root.colors?.primaryText ?? "transparent"
        }

        Text {
            objectName: "scopeLine"
            text: root.scopeLine
            textFormat: Text.PlainText
            font: Theme.caption
            color: root.colors?.secondaryText ?? "transparent"
            maximumLineCount: 1
        }
    }

    background: Rectangle {
        anchors.fill: parent
        anchors.margins: -4
        radius: 5
        color: root.down ? Qt.rgba(0.5, 0.5, 0.5, 0.25) : Qt.rgba(0.5, 0.5, 0.5, 0.12)
        visible: root.hovered || root.down || root.visualFocus
    }

    WhatsThisLabel {
        text: root.whatsThisText
        edge: root.whatsThisEdge
        anchor: Qt.AlignLeading
        active: root.whatsThisActive
    }
}
