import QtQuick
import Pelloquintar.Rails

// Every kept photo of the scope in a sheet titled "Kept": the tiles carry
// the keep or favourite mark and an undo badge; the footer counts them.
// The host opens it from the Kept rail and answers undo(uri).
DecisionPhotoSheet {
    id: root

    property string scopeNoun: "group"

    title: qsTr("Kept")
    footerText: RailTexts.keptFooter(count, scopeNoun)
    emptyTitle: qsTr("No kept photos")
    emptySymbol: "checkmark.circle"
    emptyDescription: qsTr("Photos you Keep or Favorite show up here.")
    showsBadges: true
    undoHelp: "Undo Keep — return to review"
    undoHint: "Returns this photo to the review queue"
    undoLabel: RailTexts.keptUndoName(false)
    favoriteUndoLabel: RailTexts.keptUndoName(true)
}
