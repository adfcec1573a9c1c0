import QtQuick
import Pelloquintar.Common

// The application's background for a screen: the light or the dark screen
// colour, following the theme at once. A screen lays it under its content
// (as a Page's or a Pane's background, or filling it); its lists and forms
// keep their own backgrounds off so that the colour shows through.
Rectangle {
    color: Theme.screenBackground
}
