import QtQuick
import Pelloquintar.Rails

// Every photo staged for removal in the scope, in a sheet titled
// "Rejected": tiles with undo badges, a footer that says where the photos
// will go, and the commit button in the bar (red when the commit is
// destructive, a spinner while it runs). The host opens it from the
// Rejected rail and answers undo(uri) and commit().
DecisionPhotoSheet {
    id: root

    required destinationTexts

    title: qsTr("Rejected")
    footerText: destinationTexts ? destinationTexts.statusLine : ""
    emptyTitle: qsTr("No rejected photos")
    emptySymbol: "trash"
    emptyDescription: qsTr("Photos you mark Remove in a stack show up here.")
    undoHelp: "Undo Remove — restore to review"
    undoHint: "Restores this photo to the review queue"
    undoLabel: "Undo remove"
}
