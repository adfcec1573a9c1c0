pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelloquintar.Common

// The paged "Welcome" sheet of the help: one page at a time (symbol, title,
// body and, on the list filter's page, its rows), the dots that jump to a
// page and the button that moves on ("Continue") or, on the last page, ends
// the sheet ("Get Started" emits finished); Escape closes it. The owner
// opens it, closes it on finished and records the explainer as done once it
// has closed.
//
// The dots are one accessible element, "Page 2 of 4", adjusted one page
// either way by the increase and decrease actions.
Dialog {
    id: sheet

    // HelpCopy.explainerPages, or pages of the same shape; never empty.
    required property var pages
    // The index of the page shown; every control keeps it within the pages.
    property int page: 0

    readonly property int count: pages.length
    readonly property bool onLastPage: page === count - 1
    readonly property var current: pages[Math.max(0, Math.min(page, count - 1))]

    // The primary button on the last page.
    signal finished

    // Shows page `index`, with a short fade unless `animated` is false or
    // the desktop asks for less motion.
    function show(index: int, animated: bool) {
        if (index < 0 || index >= count || index === page)
            return
        page = index
        if (animated && !Theme.reduceMotion)
            pageFade.restart()
    }

    function primaryAction() {
        if (onLastPage)
            sheet.finished()
        else
            show(page + 1, true)
    }

    // The window's overlay once the sheet is in a window.
    readonly property Item room: Overlay.overlay

    anchors.centerIn: room
    width: room ? Math.max(420, Math.min(480, room.width - 40)) : 480
    height: room ? Math.max(440, Math.min(520, room.height - 40)) : 520
    modal: true
    // Return and Space press the primary button.
    focus: true

    DialogKeys {
        defaultButton: primary
    }
    // "Get Started" ends the sheet; Escape closes it from any page, as a
    // sheet's Close would (the owner records it as seen either way).
    closePolicy: Popup.CloseOnEscape
    padding: 0
    title: qsTr("Welcome")

    Overlay.modal: Rectangle {
        color: Theme.withAlpha("black", Theme.dark ? 0.45 : 0.25)
    }

    background: Rectangle {
        color: Theme.screenBackground
        border.width: 1
        border.color: Theme.withAlpha(Theme.primaryText, 0.18)
        radius: 6
    }

    header: Label {
        text: sheet.title
        font: Theme.headline
        color: Theme.primaryText
        horizontalAlignment: Text.AlignHCenter
        topPadding: 12
        bottomPadding: 4
        Accessible.role: Accessible.TitleBar
    }

    // A child rather than the contentItem, so that its parts can be named.
    ColumnLayout {
        anchors.fill: parent
        spacing: 24

        Item {
            Layout.minimumHeight: 12
            Layout.fillWidth: true
        }

        ColumnLayout {
            id: pageView
            objectName: "page"

            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            spacing: 24

            NumberAnimation {
                id: pageFade
                target: pageView
                property: "opacity"
                from: 0
                to: 1
                duration: 200
                easing.type: Easing.OutCubic
            }

            SymbolIcon {
                objectName: "pageSymbol"
                Layout.alignment: Qt.AlignHCenter
                name: sheet.current.systemImage
                size: 56
                color: Theme.accent
            }

            Text {
                objectName: "pageTitle"
                Layout.fillWidth: true
                text: sheet.current.title
                font: Theme.weighted(Theme.title2, Font.DemiBold)
                color: Theme.primaryText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            Text {
                objectName: "pageBody"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 420
                Layout.fillWidth: true
                text: sheet.current.body
                font: Theme.body
                color: Theme.secondaryText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            // Plain positioners: the rows come and go with the page, and
            // layouts do not take delegates that vanish under them well.
            Column {
                objectName: "pageRows"
                visible: sheet.current.rows.length > 0
                // A block as wide as its longest row, centred under the body.
                Layout.alignment: Qt.AlignHCenter
                spacing: 14

                Repeater {
                    model: sheet.current.rows

                    Row {
                        id: line

                        required property var modelData

                        spacing: 12
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.text

                        Item {
                            width: 28
                            height: Math.max(rowSymbol.height, rowText.height)
                            SymbolIcon {
                                id: rowSymbol
                                anchors.centerIn: parent
                                name: line.modelData.systemImage
                                size: Theme.body.pixelSize + 3
                                color: Theme.accent
                            }
                        }

                        Text {
                            id: rowText
                            width: Math.min(implicitWidth, 420 - 28 - 12)
                            anchors.verticalCenter: parent.verticalCenter
                            text: line.modelData.text
                            font: Theme.body
                            color: Theme.primaryText
                            wrapMode: Text.Wrap
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }

        Item {
            Layout.fillHeight: true
            Layout.fillWidth: true
        }

        Row {
            id: indicator
            objectName: "pageIndicator"

            Layout.alignment: Qt.AlignHCenter
            spacing: 0

            Accessible.role: Accessible.Slider
            Accessible.name: qsTr("Page %1 of %2").arg(sheet.page + 1).arg(sheet.count)
            Accessible.focusable: true
            Accessible.onIncreaseAction: sheet.show(sheet.page + 1, false)
            Accessible.onDecreaseAction: sheet.show(sheet.page - 1, false)

            Repeater {
                model: sheet.count

                AbstractButton {
                    id: dot

                    required property int index

                    objectName: "dot" + index
                    width: 22
                    height: 22
                    focusPolicy: Qt.NoFocus
                    Accessible.ignored: true
                    onClicked: sheet.show(index, true)

                    contentItem: Item {
                        Rectangle {
                            anchors.centerIn: parent
                            width: 8
                            height: 8
                            radius: 4
                            color: dot.index === sheet.page ? Theme.accent : Theme.withAlpha(Theme.secondaryText, 0.35)
                        }
                    }
                    background: null
                }
            }
        }

        ProminentButton {
            id: primary
            objectName: "primaryButton"

            Layout.alignment: Qt.AlignHCenter
            Layout.minimumWidth: 200
            Layout.bottomMargin: 28
            // The large control size.
            topPadding: 8
            bottomPadding: 8
            text: sheet.onLastPage ? qsTr("Get Started") : qsTr("Continue")
            focus: true
            onClicked: sheet.primaryAction()
            Keys.onReturnPressed: sheet.primaryAction()
            Keys.onEnterPressed: sheet.primaryAction()
        }
    }
}
