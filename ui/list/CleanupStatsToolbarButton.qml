import QtQuick
import Pelloquintar.List

// The root level's "Cleanup Stats": opens the statistics screen as a sheet
// (the application's `statsScreen`, a component whose root is a Popup or
// Dialog; without one the button is disabled).
ListToolButton {
    id: root

    property Component statsScreen: null
    readonly property bool showStats: presenter.isOpen

    objectName: "cleanupStatsButton"
    text: "Cleanup Stats"
    symbol: "chart.bar.xaxis.ascending"
    enabled: root.statsScreen !== null
    help: "Cleanup Stats: photos removed and storage given back"

    onClicked: presenter.present()

    SheetPresenter {
        id: presenter
        sheet: root.statsScreen
    }
}
