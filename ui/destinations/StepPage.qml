import QtQuick
import QtQuick.Controls
import Pelloquintar.Common

// The frame of a step of the setup sheet: the window background, a
// scrolling column (spacing 20, padding 24) holding the step's content and,
// when `footerText` is set, the footer bar under it.
Rectangle {
    id: page

    property string footerText
    // The width the content of the column has.
    readonly property real contentWidth: column.width - column.leftPadding - column.rightPadding
    default property alias content: column.data

    color: Theme.windowBackground

    ScrollView {
        id: scroll
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: footer.visible ? footer.top : parent.bottom
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Flickable {
            id: flick
            contentWidth: width
            contentHeight: column.height
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: column
                width: flick.width
                padding: 24
                spacing: 20
            }
        }
    }

    // Scrolls so that the item (in the column) is in view, once the column
    // has laid it out.
    function reveal(item: Item) {
        revealTimer.target = item
        revealTimer.restart()
    }

    Timer {
        id: revealTimer

        property Item target

        interval: 0
        onTriggered: {
            if (!target)
                return
            const top = target.mapToItem(column, 0, 0).y - column.topPadding
            const bottom = target.mapToItem(column, 0, target.height).y + column.bottomPadding
            const maxY = Math.max(0, flick.contentHeight - flick.height)
            if (bottom > flick.contentY + flick.height)
                flick.contentY = Math.min(maxY, bottom - flick.height)
            else if (top < flick.contentY)
                flick.contentY = Math.max(0, top)
        }
    }

    StepFooter {
        id: footer
        objectName: "footer"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: page.footerText.length > 0
        text: page.footerText
    }
}
