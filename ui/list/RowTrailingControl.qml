import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Fusion.impl
import Pelloquintar.Common

// The control at the trailing end of a row, in a 36 by 36 frame: the small
// spinner while the row's group is analysed, the button that analyses a
// waiting group now, the button that rescans the level's group, or
// nothing (then it takes no room).
Item {
    id: root

    enum Mode {
        NoControl,
        Spinner,
        Analyze,
        Rescan
    }

    property int mode: RowTrailingControl.NoControl
    // False while the row lies outside its list's view: a list culls the
    // rows it keeps ready past its edges without hiding them, and a spinner
    // there would turn unseen, keeping the window drawing.
    property bool shown: true

    signal triggered

    implicitWidth: mode === RowTrailingControl.NoControl ? 0 : 36
    implicitHeight: 36
    width: implicitWidth
    height: implicitHeight
    visible: mode !== RowTrailingControl.NoControl

    // Only the part the mode shows is made, by one loader: a list makes
    // this for every row it shows, and most rows show one part or none.
    // qmllint disable unqualified
    Loader {
        anchors.centerIn: parent
        sourceComponent: root.mode === RowTrailingControl.Spinner ? spinner
                         : root.mode === RowTrailingControl.Analyze || root.mode === RowTrailingControl.Rescan ? button
                         : null
    }

    Component {
        id: spinner

        ListSpinner {
            objectName: "spinner"
            width: 16
            height: 16
            running: visible && root.shown
            Accessible.name: qsTr("Analyzing group stacks")
        }
    }

    Component {
        id: button

        ToolButton {
            id: analyzeButton
            objectName: "analyzeButton"
            width: 36
            height: 36
            flat: true
            padding: 0
            focusPolicy: Qt.NoFocus
            hoverEnabled: true

            readonly property bool rescan: root.mode === RowTrailingControl.Rescan

            // The style's panel, made only while it shows (pressed or under
            // the pointer): the list makes this button for most rows it shows.
            background: Loader {
                active: analyzeButton.down || analyzeButton.visualFocus
                        || (analyzeButton.enabled && analyzeButton.hovered)
                sourceComponent: ButtonPanel {
                    control: analyzeButton
                    visible: true
                }
            }

            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    name: analyzeButton.rescan ? "arrow.clockwise.circle" : "arrow.clockwise"
                    size: 17
                    color: Theme.accent
                }
            }

            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: rescan ? qsTr("Refresh stacks for this group") : qsTr("Analyze stacks for this group now")
            Accessible.name: rescan ? qsTr("Rescan group stacks") : qsTr("Analyze group stacks")
            Accessible.description: ToolTip.text

            onClicked: root.triggered()
        }
    }
    // qmllint enable unqualified
}
