import QtQuick
import Pelloquintar.Common

// The root level's burst tip under its scan header: "This is a burst", in a
// compact coach card padded 12 pixels left and right and 8 above and below,
// at the leading edge of the full width. "Got it" calls dismiss(); the level
// records it and hides the card.
Item {
    id: root

    signal dismiss

    implicitWidth: card.implicitWidth + 24
    implicitHeight: card.height + 16

    CoachCard {
        id: card
        objectName: "coachCard"
        x: 12
        y: 8
        containerWidth: root.width - 24
        title: "This is a burst"
        bodyText: "Open it to keep the best photo and reject the rest."
        compact: true
        onDismiss: root.dismiss()
    }
}
