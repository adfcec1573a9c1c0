import QtQuick
import QtQuick.Controls
import Pelloquintar.List

// Presents a sheet the application hands in: `sheet` is a component whose
// root is a Popup or Dialog (the statistics or settings screen). present()
// makes it afresh and opens it; once it closes it is dropped. Without a
// component a placeholder titled `placeholderTitle` stands in.
Item {
    id: presenter

    property Component sheet: null
    property string placeholderTitle
    // The sheet on screen, or null.
    property QtObject current: null
    readonly property bool isOpen: current !== null

    function present() {
        if (presenter.current !== null)
            return
        const component = presenter.sheet !== null ? presenter.sheet : placeholder
        const made = component.createObject(presenter, presenter.sheet !== null ? {} : {title: presenter.placeholderTitle})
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

    Component {
        id: placeholder
        PlaceholderSheet {}
    }
}
