import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelloquintar.Common

// The alert behind AlertPresenter: the window places one; it shows the
// presenter's current alert (its title as the headline, its message below)
// with the one button "OK", which Return presses; Escape dismisses it too.
Item {
    AlertBox {
        id: alert
        objectName: "presentedAlert"

        titleText: AlertPresenter.title
        message: AlertPresenter.message
        defaultButton: ok

        // However it closes, the alert is answered; the presenter then
        // shows the next one, if any.
        onClosed: AlertPresenter.dismiss()

        ProminentButton {
            id: ok
            objectName: "alertOk"
            Layout.preferredHeight: 28
            Layout.preferredWidth: 72
            text: qsTr("OK")
            onClicked: alert.close()
        }
    }

    Connections {
        target: AlertPresenter
        function onCurrentChanged() {
            if (AlertPresenter.showing && !alert.visible)
                alert.open()
        }
    }
}
