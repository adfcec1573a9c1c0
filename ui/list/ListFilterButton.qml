import QtQuick
import Pelloquintar.List

// Which rows every level shows: duplicates only, duplicates and unranked
// photos, or everything. A press moves to the next of the three; the choice
// is the shared "dedupListFilter" default (ListOptions), so every level
// follows at once.
ListToolButton {
    id: root

    required property ListOptions options

    readonly property string filter: options.listFilter

    objectName: "listFilterButton"
    text: ListToolbarTexts.filterTitle(filter)
    symbol: ListToolbarTexts.filterSymbol(filter)
    help: ListToolbarTexts.filterHelp(filter)
    // Qt Quick has no accessible value for a button: the name carries the
    // current choice after the label.
    Accessible.name: "What to show: " + text
    Accessible.description: "Cycles between Duplicates only, Duplicates and unranked, and Everything"

    onClicked: root.options.listFilter = ListToolbarTexts.nextFilter(root.filter)
}
