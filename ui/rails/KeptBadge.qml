import QtQuick
import Pelloquintar.Common

// The mark on a kept photo: a white heart on a pink disc for a favourite, a
// white check on a green disc for a keep; on the rail with a faint shadow.
// Not read out: the cell says what the photo is.
Item {
    id: root

    property bool favorite: false
    property real size: 14
    property bool shadow: true
    property color green: Theme.green
    property color pink: Theme.pink

    implicitWidth: size + 1
    implicitHeight: size + 1
    Accessible.ignored: true

    SymbolShadow {
        visible: root.shadow
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2 + 0.5
        size: root.size + 1
        devicePixelRatio: symbol.Screen.devicePixelRatio
    }

    SymbolIcon {
        id: symbol
        objectName: "badgeSymbol"
        anchors.centerIn: parent
        name: root.favorite ? "heart.circle.fill" : "checkmark.circle.fill"
        size: root.size
        color: "white"
        secondaryColor: root.favorite ? root.pink : root.green
    }
}
