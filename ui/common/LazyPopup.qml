import QtQuick
import QtQuick.Controls

// A popup made the first time it is wanted and kept after that. A screen
// carries sheets and alerts that most visits never open; made up front they
// cost the screen's first frame. The component is an Item holding the
// Popup (a Popup declared in an Item finds its window through that Item),
// and the Popup opens and closes itself on its own `wanted` as before; a
// Popup made while wanted is opened here.
//
//     LazyPopup {
//         wanted: controller.showSheet
//         sourceComponent: Item {
//             SomeSheet {
//                 readonly property bool wanted: controller.showSheet
//                 onWantedChanged: wanted ? open() : close()
//             }
//         }
//     }
Loader {
    id: loader

    property bool wanted: false
    // The Popup once made.
    property Popup popup: null

    function findPopup(): Popup {
        const holder = loader.item as Item
        if (!holder)
            return null
        const children = holder.data
        for (let i = 0; i < children.length; ++i) {
            const found = children[i] as Popup
            if (found)
                return found
        }
        return null
    }

    // Opens the Popup when it is wanted and not shown (a host made before
    // its window calls this once it has one).
    function openIfWanted() {
        if (loader.wanted && loader.popup && !loader.popup.visible)
            loader.popup.open()
    }

    active: false
    onWantedChanged: {
        if (wanted)
            active = true
    }
    onLoaded: {
        popup = findPopup()
        openIfWanted()
    }
    Component.onCompleted: {
        if (wanted)
            active = true
    }
}
