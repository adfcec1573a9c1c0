import QtQuick
import Pelloquintar.Common

// One group of the settings form: a header, the rows on a rounded card
// (separated by hairlines), and a footer that explains them.
Column {
    id: section

    property string header
    property string footer
    default property alias rows: card.data

    spacing: 6

    Text {
        objectName: "sectionHeader"
        width: section.width
        leftPadding: 12
        rightPadding: 12
        text: section.header
        textFormat: Text.PlainText
        font: Theme.weighted(Theme.subheadline, Font.DemiBold)
        color: Theme.secondaryText
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Rectangle {
        width: section.width
        height: card.height
        radius: 10
        color: Theme.regularMaterial
        border.width: 1
        border.color: Theme.separator

        Column {
            id: card
            width: parent.width
        }
    }

    Text {
        objectName: "sectionFooter"
        visible: text.length > 0
        width: section.width
        leftPadding: 12
        rightPadding: 12
        text: section.footer
        textFormat: Text.PlainText
        font: Theme.footnote
        color: Theme.secondaryText
        wrapMode: Text.Wrap
    }
}
