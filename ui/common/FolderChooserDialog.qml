import QtQuick
import QtQuick.Dialogs
import Pelloquintar.Common

// The folder dialog behind FolderChooser: the window places one, and every
// chooseFolder() request opens it.
Item {
    id: root

    property int requestId: 0

    FolderDialog {
        id: dialog
        onAccepted: FolderChooser.answer(root.requestId, dialog.selectedFolder)
        onRejected: FolderChooser.answer(root.requestId, "")
    }

    Connections {
        target: FolderChooser
        function onRequested(id: int, title: string, startFolder: string, acceptLabel: string) {
            root.requestId = id
            dialog.title = title
            dialog.acceptLabel = acceptLabel
            if (startFolder.length > 0)
                dialog.currentFolder = startFolder
            dialog.open()
        }
    }
}
