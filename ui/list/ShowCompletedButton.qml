import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// The switch that keeps completed groups in the list: flips the setting
// every level reads. A filled check in the accent
// colour while they are shown, an outlined one in the secondary colour
// while they are hidden.
AbstractButton {
    id: root

    property bool whatsThisActive: false

    readonly property bool shown: Settings.showCompleted

    implicitWidth: 28
    implicitHeight: 22
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    contentItem: Item {
        SymbolIcon {
            objectName: "symbol"
            anchors.centerIn: parent
            name: root.shown ? "checkmark.circle.fill" : "checkmark.circle"
            size: 16
            color: root.shown ? Theme.accent : Theme.secondaryText
        }
    }

    ToolTip.visible: hovered && !whatsThisActive
    ToolTip.delay: 600
    ToolTip.text: shown ? qsTr("Showing completed groups. Click to hide groups you’ve already ranked.")
                        : qsTr("Hiding completed groups. Click to show groups you’ve already ranked.")
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Completed groups")
    // The value: Accessible has no value text for buttons; the state leads
    // the hint.
    Accessible.description: (shown ? qsTr("Shown") : qsTr("Hidden")) + ". "
                            + qsTr("Shows or hides groups and stacks you have already ranked")

    onClicked: Settings.showCompleted = !Settings.showCompleted

    WhatsThisLabel {
        text: qsTr("Show groups you’ve already ranked")
        edge: Qt.BottomEdge
        anchor: Qt.AlignTrailing
        active: root.whatsThisActive
    }
}
