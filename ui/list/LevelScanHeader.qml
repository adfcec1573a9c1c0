import QtQuick
import Pelloquintar.List

// What stands above a level's list: the scan status line (with the grouping
// progress, or the level's scan line), the place-naming header on levels
// grouped by place, or nothing; the level's LevelTextsModel decides.
Item {
    id: root

    // The level's PelloquintSession.
    required property QtObject session
    // The level whose groups the details count; null: the session's.
    property QtObject level: null
    required property LevelTextsModel texts
    property bool whatsThisActive: false

    readonly property string kind: texts.headerKind

    implicitWidth: kind === "status" ? statusControl.implicitWidth
                   : kind === "placeNaming" ? placeHeader.implicitWidth : 0
    implicitHeight: kind === "status" ? statusControl.implicitHeight
                    : kind === "placeNaming" ? placeHeader.implicitHeight : 0
    visible: implicitHeight > 0

    ScanStatusHeaderControl {
        id: statusControl
        objectName: "statusControl"
        width: root.width
        visible: root.kind === "status"
        model: ScanHeaderModel { session: root.session; level: root.level }
        status: root.texts.headerStatus
        whatsThisActive: root.whatsThisActive && visible
    }

    PlaceNamingScanHeader {
        id: placeHeader
        objectName: "placeHeader"
        width: root.width
        visible: root.kind === "placeNaming" && !showsNothing
        session: root.session
        level: root.level
        texts: root.texts
        whatsThisActive: root.whatsThisActive && root.kind === "placeNaming"
    }
}
