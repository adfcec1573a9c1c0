pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelloquintar.Common
import Pelloquintar.Rails

// The strip of the photos staged for removal in the current scope: the
// commit coach (when its rule allows), then the header that opens the
// Rejected sheet, the photos with their undo badges, and the commit button.
// It keeps no decisions: the host gives the photos and the destination
// texts and answers undo(uri), commit() and open().
//
// Every photo has a cell, however many there are; cells are made as they
// scroll into view, so thousands of staged photos cost only what shows.
Rectangle {
    id: root

    required property DecisionAssetListModel assets
    required property RejectDestinationTexts destinationTexts
    property bool isCommitting: false
    property string scopeNoun: "group"
    // The host has a destination sheet or the confirmation open.
    property bool blocksCommitCoach: false
    // The rail belongs to the stack review screen.
    property bool isStackRankRail: false
    // The screen keeps the commit coach hidden.
    property bool suppressCommitCoach: false
    property bool dark: Theme.dark
    property bool undoEnabled: true
    // The screen's What's-This copy.
    property bool whatsThisActive: false
    property string coachBody: "Commit moves these to Recently Deleted. Undo from the rail until then."
    property string commitWhatsThisText: "Sends rejects to Recently Deleted"

    // Restore the photo to review.
    signal undo(string uri)
    signal commit
    // Open the Rejected sheet.
    signal open

    readonly property int count: assets ? assets.count : 0
    readonly property bool coachVisible: coachRule.visible
    readonly property real thumb: 48

    color: colors.background
    implicitWidth: 640
    implicitHeight: column.implicitHeight

    Accessible.role: Accessible.Grouping
    Accessible.name: RailTexts.rejectedRailName(count)

    RailPalette {
        id: colors
        dark: root.dark
    }

    CommitCoachRule {
        id: coachRule
        photoCount: root.count
        blocksCommitCoach: root.blocksCommitCoach
        isStackRankRail: root.isStackRankRail
        suppressCommitCoach: root.suppressCommitCoach
    }

    Component.onCompleted: coachRule.appear()
    // Back on screen: decide again.
    onVisibleChanged: {
        if (visible)
            coachRule.evaluate()
    }

    Column {
        id: column

        width: parent.width

        Item {
            width: parent.width
            height: coachRule.visible ? coach.height + 8 : 0
            visible: coachRule.visible

            // The card's material is see-through: over a rail drawn in the
            // other scheme it gets the window's own colour beneath it.
            Rectangle {
                visible: root.dark !== Theme.dark
                x: coach.x
                y: coach.y
                width: coach.width
                height: coach.height
                radius: 12
                color: Theme.windowBackground
            }

            CoachCard {
                id: coach
                objectName: "commitCoach"
                containerWidth: parent.width - 24
                x: parent.width - 12 - width
                y: 8
                title: qsTr("Commit when you are sure")
                bodyText: root.coachBody
                onDismiss: coachRule.dismiss()
            }
        }

        Item {
            width: parent.width
            height: row.implicitHeight + 16

            RowLayout {
                id: row

                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                spacing: 10

                RailHeader {
                    objectName: "header"
                    Layout.alignment: Qt.AlignVCenter
                    title: qsTr("Rejected")
                    scopeLine: RailTexts.scopeLine(root.count, root.scopeNoun)
                    help: RailTexts.rejectedHelp(root.count)
                    whatsThisText: qsTr("Staged until you Commit")
                    whatsThisEdge: Qt.TopEdge
                    whatsThisActive: root.whatsThisActive
                    colors: colors
                    onClicked: root.open()
                }

                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: root.thumb + 8

                    EmptySlots {
                        objectName: "emptySlots"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.count === 0
                        colors: colors
                    }

                    ListView {
                        id: strip
                        objectName: "strip"

                        anchors.fill: parent
                        visible: root.count > 0
                        orientation: ListView.Horizontal
                        // Cells are made as they scroll into view, none ahead of it: the
                        // rails fill with the screen's first layout, and a cell ahead costs
                        // as much as one that shows. A cell just before the view is made
                        // too: its undo badge overhangs into it.
                        cacheBuffer: 0
                        displayMarginBeginning: 4
                        spacing: 6
                        // Room for the last undo badge, which overhangs its photo.
                        rightMargin: 4
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        // No current photo: the view would glide an unseen
                        // highlight after it, redrawing the window for
                        // minutes once many photos arrive before it.
                        currentIndex: -1
                        model: root.assets

                        RailWheelScroll {
                            flickable: strip
                        }

                        delegate: Item {
                            id: cell

                            required property string uri

                            width: root.thumb + 4
                            height: root.thumb + 8

                            RailThumbnail {
                                x: 4
                                y: 4
                                width: root.thumb
                                height: root.thumb
                                uri: cell.uri
                                pixelSize: 120
                                radius: 6
                                cornerColor: colors.background
                                placeholderColor: colors.placeholder
                                borderColor: Qt.rgba(colors.red.r, colors.red.g, colors.red.b, 0.55)
                                borderWidth: 1
                            }

                            DecisionThumbUndoButton {
                                objectName: "undo"
                                x: cell.width + 4 - width
                                y: 0
                                fontSize: 18
                                enabled: root.undoEnabled
                                help: "Undo Remove — restore to review"
                                accessibilityLabel: "Undo remove"
                                accessibilityHint: "Restores this photo to the review queue"
                                onClicked: root.undo(cell.uri)
                            }
                        }
                    }
                }

                Item {
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    Layout.alignment: Qt.AlignVCenter

                    SymbolIcon {
                        anchors.centerIn: parent
                        visible: root.count === 0
                        name: "square.dashed"
                        size: 16
                        color: colors.tertiaryText
                    }

                    AbstractButton {
                        id: commitButton
                        objectName: "commitButton"

                        anchors.fill: parent
                        visible: root.count > 0
                        enabled: !root.isCommitting
                        hoverEnabled: true
                        focusPolicy: Qt.TabFocus

                        ToolTip.text: root.destinationTexts ? root.destinationTexts.statusLine : ""
                        ToolTip.visible: hovered && ToolTip.text.length > 0
                        ToolTip.delay: 600

                        Accessible.role: Accessible.Button
                        Accessible.name: RailTexts.commitName(root.destinationTexts ? root.destinationTexts.verb : "", root.count)

                        onClicked: root.commit()

                        background: Rectangle {
                            radius: 8
                            color: commitButton.down ? Qt.rgba(0.5, 0.5, 0.5, 0.3) : Qt.rgba(0.5, 0.5, 0.5, 0.15)
                            visible: commitButton.enabled && (commitButton.hovered || commitButton.down || commitButton.visualFocus)
                        }

                        contentItem: Item {
                            BusyIndicator {
                                objectName: "commitSpinner"
                                anchors.centerIn: parent
                                width: 22
                                height: 22
                                padding: 0
                                visible: root.isCommitting
                                running: root.isCommitting
                                palette.text: colors.primaryText
                            }

                            SymbolIcon {
                                objectName: "commitSymbol"
                                anchors.centerIn: parent
                                visible: !root.isCommitting
                                name: root.destinationTexts ? root.destinationTexts.symbolName : ""
                                size: 18
                                color: !root.destinationTexts || root.destinationTexts.isDestructive ? colors.red : Theme.accent
                            }
                        }

                        WhatsThisLabel {
                            text: root.commitWhatsThisText
                            edge: Qt.TopEdge
                            anchor: Qt.AlignTrailing
                            active: root.whatsThisActive
                        }
                    }
                }
            }
        }
    }
}
