import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.Rails

// The Rejected sheet's commit button: the destinations' verb and symbol in
// red when the commit is destructive, else in the accent colour, the
// destinations' status line as its tooltip; a spinner alone while a commit
// runs. Disabled without photos and while committing.
AbstractButton {
    id: control

    property RejectDestinationTexts destinationTexts: null
    property int count: 0
    property bool isCommitting: false

    readonly property color tint: !destinationTexts || destinationTexts.isDestructive ? Theme.red : Theme.accent
    readonly property color labelColor: enabled ? tint : Theme.tertiaryText

    enabled: count > 0 && !isCommitting
    hoverEnabled: true
    topPadding: 5
    bottomPadding: 5
    leftPadding: 10
    rightPadding: 10

    ToolTip.text: destinationTexts ? destinationTexts.statusLine : ""
    ToolTip.visible: hovered && ToolTip.text.length > 0
    ToolTip.delay: 600

    Accessible.role: Accessible.Button
    Accessible.name: destinationTexts ? destinationTexts.verb : ""

    background: Rectangle {
        radius: 6
        color: Qt.rgba(control.tint.r, control.tint.g, control.tint.b,
                       !control.enabled ? 0.06 : control.down ? 0.28 : control.hovered ? 0.2 : 0.12)
        border.width: control.visualFocus ? 2 : 0
        border.color: control.tint
    }

    contentItem: Row {
        spacing: 6

        BusyIndicator {
            objectName: "sheetCommitSpinner"
            width: 22
            height: 22
            padding: 0
            visible: control.isCommitting
            running: control.isCommitting
            palette.text: Theme.primaryText
        }

        SymbolIcon {
            objectName: "sheetCommitSymbol"
            anchors.verticalCenter: parent.verticalCenter
            visible: !control.isCommitting
            name: control.destinationTexts ? control.destinationTexts.symbolName : ""
            size: 15
            color: control.labelColor
        }

        Text {
            objectName: "sheetCommitVerb"
            anchors.verticalCenter: parent.verticalCenter
            visible: !control.isCommitting
            text: control.destinationTexts ? control.destinationTexts.verb : ""
            textFormat: Text.PlainText
            font: Theme.weighted(Theme.body, Font.DemiBold)
            color: control.labelColor
        }
    }
}
