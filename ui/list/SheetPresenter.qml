import QtQuick

// Presents a sheet the application hands in: `sheet` is a component whose
// root is a Popup or Dialog (the statistics or settings screen). present()
// makes it afresh and opens it; once it closes it is dropped. Without a
// component there is nothing to present.
Item {
    id: presenter

    property Component sheet: null
    // The sheet on screen, or null.
    property QtObject current: null
    readonly property bool isOpen: current !== null

    function present() {
        if (presenter.current !== null || presenter.sheet === null)
            return
        const made = presenter.sheet.createObject(presenter)
        if (made === null) {
            console.warn("SheetPresenter: the sheet could not be made")
            return
        }
        made.closed.connect(function() {
            // The presenter may be gone with its level by now.
            if (presenter && presenter.current === made)
                presenter.current = null
            made.destroy()
        })
        presenter.current = made
        made.open()
    }
}
