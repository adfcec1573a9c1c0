import QtQuick
import Pelloquintar.Common

// The heading of a step: its question in bold over one line of help.
Column {
    id: header

    property string title
    property string subtitle

    spacing: 8

    Text {
        objectName: "stepTitle"
        width: header.width
        text: header.title
        font: Theme.weighted(Theme.title2, Font.Bold)
        color: Theme.primaryText
        wrapMode: Text.Wrap
    }

    Text {
        objectName: "stepSubtitle"
        width: header.width
        text: header.subtitle
        font: Theme.subheadline
        color: Theme.secondaryText
        wrapMode: Text.Wrap
    }
}
