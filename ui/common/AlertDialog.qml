import QtQuick
import QtQuick.Dialogs
import Pelloquintar.Common

// The alert behind AlertPresenter: the window places one; it shows the
// presenter's current alert (its title as the headline, its message below)
// with the one button "OK".
Item {
    MessageDialog {
        id: dialog
        text: AlertPresenter.title
        informativeText: AlertPresenter.message
        // Qt 6.4 describes MessageDialog's buttons to qmllint without their
        // names, so qmllint cannot find Ok.
        // qmllint disable
        buttons: MessageDialog.Ok
        // qmllint enable
        onAccepted: AlertPresenter.dismiss()
        onRejected: AlertPresenter.dismiss()
    }

    Connections {
        target: AlertPresenter
        function onCurrentChanged() {
            if (AlertPresenter.showing)
                dialog.open()
        }
    }
}
