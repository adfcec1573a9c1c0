import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// What's-This mode on a screen laid out like the review screen: toolbar
// buttons showing their titles, labelled below (leading and trailing); the
// rating buttons labelled above (leading, centre, trailing); and a small
// round button on the photo whose callout is much wider than it.
Item {
    id: screen

    WhatsThisScope {
        id: whatsThis
    }

    Component.onCompleted: whatsThis.refresh()

    AppScreenBackground {
        anchors.fill: parent
    }

    Rectangle {
        id: toolbar
        width: parent.width
        height: 44
        color: Theme.barMaterial

        Row {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            WhatsThisToolButton {
                text: "Undo"
                symbol: "arrow.uturn.backward"
                whatsThisActive: whatsThis.active
                WhatsThisLabel {
                    text: "Take back the last rating"
                    edge: Qt.BottomEdge
                    anchor: Qt.AlignLeading
                    active: whatsThis.active
                }
            }
            WhatsThisToolButton {
                text: "Show in File Manager"
                symbol: "folder"
                whatsThisActive: whatsThis.active
            }
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            WhatsThisToolButton {
                text: "Statistics"
                symbol: "chart.bar.xaxis.ascending"
                whatsThisActive: whatsThis.active
            }
            WhatsThisToolButton {
                text: "Settings"
                symbol: "gearshape"
                whatsThisActive: whatsThis.active
                WhatsThisLabel {
                    text: "Destinations, grouping and help tips"
                    edge: Qt.BottomEdge
                    anchor: Qt.AlignTrailing
                    active: whatsThis.active
                }
            }
        }

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.separator
        }
    }

    Rectangle {
        id: stage
        x: 120
        y: toolbar.height + 56
        width: parent.width - 240
        height: parent.height - y - 120
        radius: 10
        color: Theme.stageBackground

        SymbolIcon {
            anchors.centerIn: parent
            name: "photo"
            size: 56
            color: Theme.withAlpha("white", 0.35)
        }

        RoundButton {
            x: 12
            y: 12
            width: 28
            height: 28
            padding: 6
            icon.source: "image://symbol/" + palette.buttonText.toString().substring(1) + "/none/clock"
            icon.width: 16
            icon.height: 16
            Accessible.name: "Show time and place"
            WhatsThisLabel {
                text: "Show when and where this photo was taken"
                edge: Qt.BottomEdge
                anchor: Qt.AlignLeading
                active: whatsThis.active
            }
        }
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 130

        ProminentButton {
            text: "Reject"
            tint: Theme.red
            WhatsThisLabel {
                text: "Reject: it waits on the rail"
                edge: Qt.TopEdge
                anchor: Qt.AlignLeading
                active: whatsThis.active
            }
        }
        ProminentButton {
            text: "Keep"
            tint: Theme.green
            WhatsThisLabel {
                text: "Keep this photo"
                edge: Qt.TopEdge
                anchor: Qt.AlignHCenter
                active: whatsThis.active
            }
        }
        ProminentButton {
            text: "Favorite"
            tint: Theme.pink
            WhatsThisLabel {
                text: "Keep it as a favorite"
                edge: Qt.TopEdge
                anchor: Qt.AlignTrailing
                active: whatsThis.active
            }
        }
    }
}
