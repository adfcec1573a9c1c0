import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.List

// One line of scan status above a level's list. While there is scan work to
// show or control, a progress ring stands before the text and the whole
// line is a button that opens the scan's details (Stop, Continue);
// otherwise only the text shows.
//
// Each control has its own model (its own open or closed details):
//
//     ScanStatusHeaderControl {
//         model: ScanHeaderModel { session: level.display.session }
//         status: texts.headerStatus
//         whatsThisActive: whatsThis.active
//     }
AbstractButton {
    id: root

    required property ScanHeaderModel model
    property string status
    property bool whatsThisActive: false

    readonly property bool interactive: model.interactive

    enabled: interactive
    focusPolicy: Qt.NoFocus
    hoverEnabled: interactive
    leftPadding: 16
    rightPadding: 16
    topPadding: 6
    bottomPadding: 6
    implicitWidth: leftPadding + row.implicitWidth + rightPadding
    implicitHeight: topPadding + Math.max(row.implicitHeight, 24) + bottomPadding

    ToolTip.text: interactive ? model.helpText : ""
    ToolTip.visible: interactive && hovered && !root.model.showDetails
    ToolTip.delay: 600
    Accessible.role: interactive ? Accessible.Button : Accessible.StaticText
    Accessible.name: interactive ? model.statusTitle : status
    Accessible.description: interactive ? "Shows scan progress and stop controls" : ""

    onClicked: root.model.toggleDetails()

    background: Rectangle {
        color: root.interactive && root.hovered ? Theme.withAlpha(Theme.primaryText, 0.05) : "transparent"
    }

    // The row: the ring (while interactive) and the status text, at the
    // leading edge.
    Row {
        id: row

        x: root.leftPadding
        width: root.availableWidth
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        ScanProgressRing {
            id: ring
            objectName: "ring"
            visible: root.interactive
            model: root.model
            anchors.verticalCenter: parent.verticalCenter
        }

        Text {
            objectName: "status"
            anchors.verticalCenter: parent.verticalCenter
            // By the ring's condition, not its visibility: a view being made
            // out of sight would lay the line out for no ring.
            width: row.width - (root.interactive ? ring.width + row.spacing : 0)
            text: root.status
            font: Theme.footnote
            color: Theme.secondaryText
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    // Made the first time the details are asked for: most visits never
    // open them, and made up front they cost the list's first frame.
    // qmllint disable unqualified
    LazyPopup {
        id: details
        wanted: root.model.showDetails && root.interactive
        sourceComponent: Item {
            ScanDetailsPopup {
                objectName: "details"
                parent: ring
                model: root.model
                x: -6
                y: ring.height + 6
            }
        }
    }
    // qmllint enable unqualified

    function followShowDetails() {
        const popup = details.popup
        if (!popup)
            return
        if (root.model.showDetails && root.interactive)
            popup.open()
        else
            popup.close()
    }

    // Connected by hand: a Connections element made while another view
    // completes crashes Qt 6.4 in the running window.
    Component.onCompleted: model.showDetailsChanged.connect(root.followShowDetails)

    WhatsThisLabel {
        text: "Click to pause or continue the scan"
        edge: Qt.BottomEdge
        anchor: Qt.AlignLeading
        active: root.whatsThisActive
    }
}
