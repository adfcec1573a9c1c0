pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelloquintar.Common
import Pelloquintar.Stats

// "Cleanup Stats": what the user's commits gave back (bytes and photos
// removed), the storage removed per day, the top countries, cities and
// capture dates, the sources, the community total, the sharing switch and
// the reset. Everything it shows comes from the model; "Done" asks the
// owner to close the screen.
FocusScope {
    id: root

    required property StatsScreenModel model

    signal done

    // The sheet's default button.
    readonly property alias doneButton: doneButton

    implicitWidth: 560
    implicitHeight: 640

    AppScreenBackground {
        anchors.fill: parent
    }

    Rectangle {
        id: toolbar

        width: parent.width
        height: 52
        color: Theme.barMaterial

        Text {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 2 * (doneButton.width + 24))
            text: "Cleanup Stats"
            textFormat: Text.PlainText
            font: Theme.headline
            color: Theme.primaryText
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
        }

        Button {
            id: doneButton
            objectName: "doneButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "Done"
            font: Theme.weighted(Theme.body, Font.DemiBold)
            onClicked: root.done()

            FocusRing {
                button: doneButton
            }
        }

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.separator
        }
    }

    Flickable {
        id: flick
        objectName: "scroll"

        anchors.top: toolbar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentWidth: width
        contentHeight: content.height + 2 * 16
        boundsBehavior: Flickable.StopAtBounds
        // Always shown while there is more to see; not at all otherwise.
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
            visible: flick.contentHeight > flick.height
        }

        Column {
            id: content

            x: 20
            y: 16
            width: Math.min(640, flick.width) - 2 * 20
            spacing: 28

            // Hero: the bytes removed, where they wait, and the photos removed, or the
            // empty state.
            Column {
                id: hero
                objectName: "hero"

                width: parent.width
                spacing: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: root.model.hasRemovals
                                 ? root.model.bytesText + ", " + root.model.pendingText + ", " + root.model.removedText + ", " + heroLine.text + " " + heroNote.text
                                 : emptyTitle.text + ", " + emptyText.text

                Text {
                    id: emptyTitle
                    objectName: "emptyTitle"
                    visible: !root.model.hasRemovals
                    width: parent.width
                    text: "No storage freed yet"
                    textFormat: Text.PlainText
                    font: Theme.weighted(Theme.title2, Font.DemiBold)
                    color: Theme.primaryText
                    wrapMode: Text.Wrap
                }
                Text {
                    id: emptyText
                    objectName: "emptyText"
                    visible: !root.model.hasRemovals
                    width: parent.width
                    text: root.model.emptyText
                    textFormat: Text.PlainText
                    font: Theme.subheadline
                    color: Theme.secondaryText
                    wrapMode: Text.Wrap
                }

                Text {
                    objectName: "bytesText"
                    visible: root.model.hasRemovals
                    width: parent.width
                    text: root.model.bytesText
                    textFormat: Text.PlainText
                    font: Theme.weighted(Theme.largeTitle, Font.Bold)
                    color: Theme.primaryText
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                }
                // Removed photos wait in Recently Deleted or the Trash: their
                // space is given back only once those are emptied.
                Text {
                    objectName: "pendingText"
                    visible: root.model.hasRemovals
                    width: parent.width
                    text: root.model.pendingText
                    textFormat: Text.PlainText
                    font: Theme.title3
                    color: Theme.secondaryText
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "removedText"
                    visible: root.model.hasRemovals
                    width: parent.width
                    topPadding: 4
                    text: root.model.removedText
                    textFormat: Text.PlainText
                    font: Theme.headline
                    color: Theme.primaryText
                    wrapMode: Text.Wrap
                }
                Text {
                    id: heroLine
                    visible: root.model.hasRemovals
                    width: parent.width
                    text: "That’s fewer duplicate files sitting on disk."
                    textFormat: Text.PlainText
                    font: Theme.subheadline
                    color: Theme.secondaryText
                    wrapMode: Text.Wrap
                }
                Text {
                    id: heroNote
                    objectName: "footnoteText"
                    visible: root.model.hasRemovals
                    width: parent.width
                    topPadding: 4
                    text: root.model.footnoteText
                    textFormat: Text.PlainText
                    font: Theme.footnote
                    color: Theme.tertiaryText
                    wrapMode: Text.Wrap
                }
            }

            Column {
                objectName: "chartSection"
                visible: root.model.showsChart
                width: parent.width
                spacing: 10

                Text {
                    width: parent.width
                    text: "Storage removed"
                    textFormat: Text.PlainText
                    font: Theme.headline
                    color: Theme.primaryText
                }
                Text {
                    width: parent.width
                    text: "By day"
                    textFormat: Text.PlainText
                    font: Theme.subheadline
                    color: Theme.secondaryText
                }
                StatsDailyChart {
                    objectName: "chart"
                    width: parent.width
                    height: 180
                    model: root.model
                }
            }

            StatsTopList {
                objectName: "topCountries"
                visible: root.model.topCountries.length > 0
                width: parent.width
                title: "Top countries"
                rows: root.model.topCountries
            }
            StatsTopList {
                objectName: "topCities"
                visible: root.model.topCities.length > 0
                width: parent.width
                title: "Top cities"
                rows: root.model.topCities
            }
            StatsTopList {
                objectName: "topDays"
                visible: root.model.topDays.length > 0
                width: parent.width
                title: "Top capture dates"
                rows: root.model.topDays
            }

            Column {
                objectName: "sources"
                visible: root.model.sources.length > 0
                width: parent.width
                spacing: 8

                Text {
                    width: parent.width
                    text: "Sources"
                    textFormat: Text.PlainText
                    font: Theme.headline
                    color: Theme.primaryText
                }
                Repeater {
                    model: root.model.sources

                    delegate: RowLayout {
                        id: sourceRow

                        required property var modelData

                        width: parent.width
                        spacing: 8

                        Text {
                            Layout.fillWidth: true
                            text: sourceRow.modelData.label
                            textFormat: Text.PlainText
                            font: Theme.subheadline
                            color: Theme.primaryText
                            elide: Text.ElideRight
                        }
                        Text {
                            text: sourceRow.modelData.value
                            textFormat: Text.PlainText
                            font: Theme.subheadline
                            color: Theme.secondaryText
                        }
                    }
                }
            }

            // Together: the community total, or where it is coming.
            Column {
                width: parent.width
                spacing: 8

                Text {
                    width: parent.width
                    text: "Together"
                    textFormat: Text.PlainText
                    font: Theme.headline
                    color: Theme.primaryText
                }
                Text {
                    objectName: "communityText"
                    width: parent.width
                    text: root.model.communityText
                    textFormat: Text.PlainText
                    font: Theme.subheadline
                    color: Theme.secondaryText
                    wrapMode: Text.Wrap
                }
                AbstractButton {
                    id: link
                    objectName: "webLink"
                    // Only a real site: a placeholder name links nowhere.
                    visible: root.model.showsWebLink

                    text: root.model.webDomain
                    implicitWidth: implicitContentWidth
                    implicitHeight: implicitContentHeight
                    Accessible.role: Accessible.Link
                    Accessible.name: text
                    onClicked: root.model.openWebSite()

                    contentItem: Text {
                        text: link.text
                        textFormat: Text.PlainText
                        font: Theme.weighted(Theme.subheadline, Font.Medium)
                        color: link.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent
                    }

                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                }
            }

            // Sharing: the switch, what it sends, and what it never sends.
            Column {
                width: parent.width
                spacing: 10

                RowLayout {
                    width: parent.width
                    spacing: 12

                    Column {
                        Layout.fillWidth: true
                        spacing: 2

                        Text {
                            width: parent.width
                            text: "Share anonymously with Pelloquintar"
                            textFormat: Text.PlainText
                            font: Theme.weighted(Theme.body, Font.Medium)
                            color: Theme.primaryText
                            wrapMode: Text.Wrap
                        }
                        Text {
                            objectName: "shareSubtitle"
                            width: parent.width
                            text: root.model.shareSubtitle
                            textFormat: Text.PlainText
                            font: Theme.subheadline
                            color: Theme.secondaryText
                            wrapMode: Text.Wrap
                        }
                    }

                    Switch {
                        id: shareSwitch
                        objectName: "shareSwitch"

                        Layout.alignment: Qt.AlignVCenter
                        // Without a statistics server there is nothing to
                        // share with: off, and it stays off.
                        enabled: root.model.shareAvailable
                        checked: root.model.shareOptIn
                        Accessible.name: "Share anonymously with Pelloquintar"
                        Accessible.description: root.model.shareHint
                        // The switch always shows the store's choice: the
                        // click goes to the store, and the binding comes back.
                        onToggled: {
                            root.model.setShareOptIn(checked)
                            checked = Qt.binding(() => root.model.shareOptIn)
                        }
                    }
                }

                Text {
                    width: parent.width
                    text: "Shared: how many photos, how many bytes, and coarse capture-day / country / city totals. Never sent: photos, names, GPS coordinates, or file paths."
                    textFormat: Text.PlainText
                    font: Theme.footnote
                    color: Theme.secondaryText
                    wrapMode: Text.Wrap
                }
            }

            Button {
                id: resetButton
                objectName: "resetButton"

                text: "Reset Stats…"
                enabled: root.model.resetEnabled
                font: Theme.body
                leftPadding: 14
                rightPadding: 14
                // Red only while it can be used, on the screen's own dark
                // or light card rather than the style's grey, which the red
                // hardly stands out from in the dark.
                palette.buttonText: enabled ? Theme.red : Theme.tertiaryText
                background: Rectangle {
                    implicitHeight: 28
                    radius: 6
                    color: resetButton.down ? Theme.withAlpha(Theme.red, 0.16) : Theme.regularMaterial
                    border.width: 1
                    border.color: resetButton.enabled ? Theme.withAlpha(Theme.red, 0.55) : Theme.separator
                }
                onClicked: root.model.askReset()
            }
        }
    }

    // Made only while it is asked for, and only once the screen is in a
    // window, where it can open. Loaded by its file: Qt 6.4's Loader refuses
    // the bound components of this file.
    Loader {
        id: resetConfirmation
        objectName: "resetConfirmation"
        active: root.model.confirmReset && root.Window.window !== null
        source: "StatsResetDialog.qml"
    }

    Connections {
        target: resetConfirmation.item
        ignoreUnknownSignals: true
        function onConfirmed() {
            root.model.confirmResetStatistics()
        }
        function onDismissed() {
            root.model.cancelReset()
        }
    }
}
