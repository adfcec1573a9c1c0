import QtQuick

// The compare screen's rating plate on its dark stage, as the centre area
// makes it for the grid. A file of its own: the centre area instantiates it
// through a Loader, which a component declared inside the screen forbids.
CompareActionChrome {
    material: "#1f1f21"
}
