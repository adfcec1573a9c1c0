pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelloquintar.Common
import Pelloquintar.Destinations

// The user's albums, each with its folders before its title; the chosen one
// is marked, and "Use Selected Album" stores it.
Rectangle {
    id: step

    required property RejectDestinationSetupController controller

    color: Theme.windowBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 16
            Layout.bottomMargin: 6
            text: qsTr("Your albums")
            font: Theme.weighted(Theme.subheadline, Font.DemiBold)
            color: Theme.secondaryText
            Accessible.role: Accessible.Heading
        }

        Rectangle {
            id: group
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            radius: 8
            color: list.palette.base
            border.width: 1
            border.color: Theme.separator

            ListView {
                id: list
                objectName: "albumList"
                anchors.fill: parent
                anchors.margins: 1
                anchors.topMargin: 4
                anchors.bottomMargin: 4
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: step.controller.albumStep.albums
                ScrollBar.vertical: ScrollBar {}
                Accessible.name: qsTr("Your albums")

                delegate: AbstractButton {
                    id: row

                    required property int index
                    required property string albumId
                    required property string label
                    required property bool selected

                    objectName: "albumRow"
                    width: ListView.view.width
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 8
                    bottomPadding: 8
                    implicitHeight: Math.max(36, implicitContentHeight + topPadding + bottomPadding)
                    text: row.label
                    onClicked: step.controller.albumStep.selectAlbum(row.albumId)
                    Accessible.name: row.label
                    Accessible.checkable: true
                    Accessible.checked: row.selected

                    background: Rectangle {
                        color: row.index % 2 === 1 ? row.palette.alternateBase : "transparent"
                    }

                    contentItem: RowLayout {
                        spacing: 12

                        Item {
                            implicitWidth: 28
                            implicitHeight: 18
                            Layout.alignment: Qt.AlignVCenter

                            SymbolIcon {
                                anchors.centerIn: parent
                                name: "rectangle.stack.fill"
                                size: 16
                                color: Theme.secondaryText
                            }
                        }

                        Text {
                            objectName: "albumLabel"
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                            text: row.label
                            font: Theme.body
                            color: Theme.primaryText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }

                        SymbolIcon {
                            objectName: "albumCheckmark"
                            name: "checkmark.circle.fill"
                            size: 18
                            color: Theme.accent
                            visible: row.selected
                            Layout.alignment: Qt.AlignVCenter
                        }
                    }
                }
            }
        }

        ValidationText {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 8
            text: step.controller.validationMessage
        }

        UseButton {
            objectName: "useSelectedAlbum"
            Layout.fillWidth: true
            Layout.margins: 20
            text: qsTr("Use Selected Album")
            enabled: step.controller.albumStep.canUseSelectedAlbum
            onClicked: step.controller.albumStep.useSelectedAlbum()
        }
    }
}
