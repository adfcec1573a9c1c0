import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
import Pelloquintar.List

// "View Options" of a level's toolbar: a popover below the button, 300 by
// 550, with the level's grouping axis, the sort order and thumbnail size
// shared by every level (ListOptions), "What's This?" and "Settings…". The
// axis goes back to the level through axisPicked(); the popover stays open.
// Escape closes the popover and nothing else.
ListToolButton {
    id: root

    // The level's axis (raw value) and whether it is the root level, which
    // offers every axis but City.
    property string axis: "kitDefault"
    property bool isRoot: true
    required property ListOptions options
    // The application's settings sheet: a component whose root is a Popup
    // or Dialog; a placeholder without one.
    property Component settingsScreen: null

    // The popover, made when first opened: most visits never open it.
    readonly property Popup panelPopup: panelLoader.item ? (panelLoader.item as Object).popup as Popup : null
    readonly property bool showPanel: panelPopup?.opened ?? false
    readonly property bool showSettings: presenter.isOpen
    readonly property var axes: ListToolbarTexts.offeredAxes(isRoot)

    signal axisPicked(string axis)

    objectName: "viewOptionsButton"
    text: "View Options"
    symbol: "slider.horizontal.3"
    help: ListToolbarTexts.optionsHelp(axis)

    onClicked: openPanel()

    function openPanel() {
        panelLoader.active = true
        panelPopup.open()
    }

    function openSettings() {
        panelPopup?.close()
        presenter.present()
    }

    function turnOnWhatsThis() {
        panelPopup?.close()
        // Only ever on; HelpState posts the change.
        if (!HelpState.whatsThisModeActive)
            HelpState.whatsThisModeActive = true
    }

    // Over the button, so that a press on the button is not outside the
    // popover's parent.
    // qmllint disable unqualified
    Loader {
        id: panelLoader
        anchors.fill: parent
        active: false
        sourceComponent: Item {
            readonly property Popup popup: panel

            Popup {
                id: panel
                objectName: "optionsPopup"

                x: root.width / 2 - width / 2
                y: root.height + 4
                width: 300
                height: 550
                // Kept inside the window, also under a button at its edge.
                margins: 8
                padding: 0
                focus: true
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

                background: PopoverBackground {}

                contentItem: BrowserOptionsPanel {
                    objectName: "optionsPanel"
                    focus: true
                    axis: root.axis
                    axes: root.axes
                    sortOldestFirst: root.options.sortOldestFirst
                    listZoom: root.options.listZoom
                    onAxisPicked: (axis) => root.axisPicked(axis)
                    onSortPicked: (oldestFirst) => root.options.sortOldestFirst = oldestFirst
                    onZoomEdited: (zoom) => root.options.listZoom = zoom
                    onSettingsRequested: root.openSettings()
                    onWhatsThisRequested: root.turnOnWhatsThis()
                }
            }
        }
    }
    // qmllint enable unqualified

    SheetPresenter {
        id: presenter
        sheet: root.settingsScreen
    }
}
