import QtQuick
import Pelloquintar.Common

// The button that stores the choice of a step: prominent, full width, its
// label in the headline style.
ProminentButton {
    font: Theme.headline
    topPadding: 12
    bottomPadding: 12
}
