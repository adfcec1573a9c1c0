import QtQuick
import Pelloquintar.Review

// The review screen over a fixture's controller.
StackReviewScreen {
}
