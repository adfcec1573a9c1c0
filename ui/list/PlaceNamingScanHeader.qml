import QtQuick
import Pelloquintar.List

// The scan header of a level grouped by place: while place names are still
// being looked up it tells how many are left; otherwise it shows the
// level's fallback line, or nothing. The two lines are separate controls,
// each with its own details. The texts are the level's (LevelTextsModel).
Item {
    id: root

    // The level's PelloquintSession.
    required property QtObject session
    // The level whose groups the details count; null: the session's.
    property QtObject level: null
    required property LevelTextsModel texts
    property bool whatsThisActive: false

    readonly property bool naming: texts.namingPlaces
    readonly property bool showsNothing: texts.placeNamingText.length === 0

    implicitWidth: naming ? namingControl.implicitWidth : fallbackControl.implicitWidth
    implicitHeight: showsNothing ? 0 : naming ? namingControl.implicitHeight : fallbackControl.implicitHeight
    visible: !showsNothing

    ScanStatusHeaderControl {
        id: namingControl
        objectName: "namingControl"
        width: root.width
        visible: root.naming
        model: ScanHeaderModel { session: root.session; level: root.level }
        status: root.naming ? root.texts.placeNamingText : ""
        whatsThisActive: root.whatsThisActive && visible
    }

    ScanStatusHeaderControl {
        id: fallbackControl
        objectName: "fallbackControl"
        width: root.width
        visible: !root.naming && !root.showsNothing
        model: ScanHeaderModel { session: root.session; level: root.level }
        status: root.naming ? "" : root.texts.placeNamingText
        whatsThisActive: root.whatsThisActive && visible
    }
}
