import QtQuick
import Pelloquintar.Common

// The three coach cards as their screens place them, a wide card with a
// long text, and a compact card squeezed into a narrow column.
Item {
    AppScreenBackground {
        anchors.fill: parent
    }

    Column {
        x: 24
        y: 24
        spacing: 16
        width: 360

        CoachCard {
            title: "This is a burst"
            bodyText: "Open it to keep the best photo and reject the rest."
        }
        CoachCard {
            title: "Rank this stack"
            bodyText: "2 Keep · 1 Reject · 3 Favorite. Commit is on the bottom rail when you are ready."
        }
        CoachCard {
            title: "Commit when you are sure"
            bodyText: "Commit moves these to Recently Deleted. Undo from the rail until then."
        }
    }

    Column {
        x: 420
        y: 24
        spacing: 16
        width: 376

        CoachCard {
            compact: false
            title: "A wide card"
            bodyText: "A card that is not compact may grow to 360 pixels; its text wraps onto as many lines as it needs and is never cut, however long the sentence the screen gives it turns out to be."
        }
        Item {
            width: 180
            height: narrow.height

            CoachCard {
                id: narrow
                title: "Narrow"
                bodyText: "In a narrow column the card shrinks to the column."
            }
        }
    }
}
