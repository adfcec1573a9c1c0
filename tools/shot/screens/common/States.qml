import QtQuick
import Pelloquintar.Common

// Four empty states side by side: with and without a description, and
// both kinds of the completed list.
Item {
    AppScreenBackground {
        anchors.fill: parent
    }

    Grid {
        anchors.fill: parent
        columns: 2

        UnavailableStateView {
            width: parent.width / 2
            height: parent.height / 2
            title: "No rejected photos"
            systemImage: "trash"
            description: "Photos you mark Remove in a stack show up here."
        }
        UnavailableStateView {
            width: parent.width / 2
            height: parent.height / 2
            title: "No Photos"
            systemImage: "photo"
        }
        CompletedPoolEmptyView {
            width: parent.width / 2
            height: parent.height / 2
            kind: CompletedPoolEmptyKind.AllRanked
        }
        CompletedPoolEmptyView {
            width: parent.width / 2
            height: parent.height / 2
            kind: CompletedPoolEmptyKind.DuplicatesFinished
        }
    }

    Rectangle {
        x: parent.width / 2
        width: 1
        height: parent.height
        color: Theme.separator
    }
    Rectangle {
        y: parent.height / 2
        width: parent.width
        height: 1
        color: Theme.separator
    }
}
