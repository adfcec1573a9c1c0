import QtQuick
import QtQuick.Controls
import QtTest
import Pelloquintar.Common
import Pelloquintar.List
import Pelloquintar.ListHeaderTestRig
import Pelloquintar.Test

TestCase {
    id: testCase
    name: "ListToolbar"
    width: 800
    height: 700
    visible: true
    when: windowShown

    ListHeaderTestRig {
        id: rig
    }

    // The list below the toolbar: it counts the Escapes that reach it.
    FocusScope {
        id: list
        y: 40
        width: 800
        height: 600
        focus: true

        property int escapes: 0

        Keys.onEscapePressed: list.escapes += 1
    }

    Component {
        id: toolbarComponent
        ListToolbar {
            id: bar
            options: rig.options
            // The level follows the picked axis.
            onAxisPicked: (picked) => bar.axis = picked
        }
    }

    // The application's statistics sheet.
    Component {
        id: statsSheet
        Popup {
            objectName: "appStats"
            modal: true
            focus: true
            closePolicy: Popup.CloseOnEscape
            width: 200
            height: 100
        }
    }

    // The application's settings sheet.
    Component {
        id: settingsSheet
        Popup {
            objectName: "appSettings"
            modal: true
            focus: true
            width: 200
            height: 100
        }
    }

    SignalSpy {
        id: picks
        signalName: "axisPicked"
    }

    function init() {
        rig.options.listFilter = "unranked"
        rig.options.sortOldestFirst = false
        rig.options.listZoom = 3 / 59
        HelpState.whatsThisModeActive = false
        list.escapes = 0
        list.forceActiveFocus()
    }

    function makeToolbar(properties) {
        const made = createTemporaryObject(toolbarComponent, testCase, properties)
        picks.clear()
        picks.target = made
        return made
    }

    function optionsButton(toolbar) {
        return findChild(toolbar, "viewOptionsButton")
    }

    function openOptions(toolbar) {
        const button = optionsButton(toolbar)
        mouseClick(button)
        const popup = findChild(button, "optionsPopup")
        tryVerify(() => popup.opened)
        return popup
    }

    function panelRow(popup, name) {
        return findChild(popup.contentItem, name)
    }

    function test_threePressesCycleTheFilter() {
        const toolbar = makeToolbar({})
        const button = findChild(toolbar, "listFilterButton")
        compare(button.text, "Duplicates and unranked")
        compare(button.Accessible.name, "What to show: Duplicates and unranked")
        const seen = []
        for (let press = 0; press < 3; ++press) {
            mouseClick(button)
            seen.push(button.text)
        }
        compare(seen, ["Everything including ranked", "Duplicates only", "Duplicates and unranked"])
        compare(rig.options.listFilter, "unranked")
        compare(button.help, "Duplicates and unranked photos. Hides fully ranked groups unless the checkmark is on. Click to show everything.")
    }

    function test_onlyTheRootShowsTheStatisticsButtonFirst() {
        const root = makeToolbar({isRoot: true})
        const stats = findChild(root, "cleanupStatsButton")
        verify(stats.visible)
        verify(stats.x < findChild(root, "listFilterButton").x)
        compare(stats.Accessible.name, "Cleanup Stats")
        const deeper = makeToolbar({isRoot: false})
        verify(!findChild(deeper, "cleanupStatsButton").visible)
    }

    function test_statisticsOpensItsSheet() {
        const bare = makeToolbar({})
        verify(!findChild(bare, "cleanupStatsButton").enabled)
        const toolbar = makeToolbar({statsScreen: statsSheet})
        const stats = findChild(toolbar, "cleanupStatsButton")
        verify(stats.enabled)
        mouseClick(stats)
        tryVerify(() => stats.showStats)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !stats.showStats)
    }

    function test_theRootOffersSevenAxesAndDeeperLevelsEight_data() {
        return [{tag: "root", isRoot: true, count: 7, city: false}, {tag: "deeper", isRoot: false, count: 8, city: true}]
    }

    function test_theRootOffersSevenAxesAndDeeperLevelsEight(data) {
        const toolbar = makeToolbar({isRoot: data.isRoot})
        const popup = openOptions(toolbar)
        compare(popup.width, 300)
        compare(popup.height, 550)
        compare(panelRow(popup, "axisRows").count, data.count)
        compare(panelRow(popup, "axis_city") !== null, data.city)
        verify(panelRow(popup, "axis_kitDefault").selected)
    }

    function test_theButtonsHelpFollowsThePickedAxis() {
        const toolbar = makeToolbar({})
        const button = optionsButton(toolbar)
        compare(button.help, "View options: group by (Smart groups), sort order, thumbnail size, Settings")
        const popup = openOptions(toolbar)
        mouseClick(panelRow(popup, "axis_month"))
        compare(picks.count, 1)
        compare(picks.signalArguments[0][0], "month")
        compare(button.help, "View options: group by (Month), sort order, thumbnail size, Settings")
        verify(panelRow(popup, "axis_month").selected)
        verify(!panelRow(popup, "axis_kitDefault").selected)
        // The popover stays open for another choice.
        verify(popup.opened)
    }

    function test_sortAndSizeGoToTheSharedOptions() {
        const toolbar = makeToolbar({})
        const popup = openOptions(toolbar)
        verify(panelRow(popup, "newestFirst").selected)
        const slider = panelRow(popup, "zoomSlider")
        compare(slider.value, 3 / 59)
        mouseClick(panelRow(popup, "oldestFirst"))
        verify(rig.options.sortOldestFirst)
        verify(panelRow(popup, "oldestFirst").selected)
        verify(!panelRow(popup, "newestFirst").selected)
        // Dragged to the far end the size is exactly 1.
        mouseDrag(slider, slider.width / 2, slider.height / 2, slider.width, 0)
        compare(rig.options.listZoom, 1)
    }

    function test_settingsClosesThePopoverAndOpensTheSheet() {
        const toolbar = makeToolbar({settingsScreen: settingsSheet})
        const button = optionsButton(toolbar)
        const popup = openOptions(toolbar)
        mouseClick(panelRow(popup, "settings"))
        tryVerify(() => !popup.visible)
        verify(button.showSettings)
        verify(!button.showPanel)
        // Closing the sheet leaves the popover closed.
        keyClick(Qt.Key_Escape)
        tryVerify(() => !button.showSettings)
        verify(!popup.visible)
    }

    function test_whatsThisTurnsTheModeOnAndNeverOff() {
        const toolbar = makeToolbar({})
        let popup = openOptions(toolbar)
        const before = PqTest.postedNotifications().length
        mouseClick(panelRow(popup, "whatsThis"))
        tryVerify(() => !popup.visible)
        verify(HelpState.whatsThisModeActive)
        compare(PqTest.postedNotifications().length, before + 1)
        compare(PqTest.postedNotifications()[before], "FirstRunHelpDidChange")

        // Already on: the popover closes and nothing is posted.
        popup = openOptions(toolbar)
        mouseClick(panelRow(popup, "whatsThis"))
        tryVerify(() => !popup.visible)
        verify(HelpState.whatsThisModeActive)
        compare(PqTest.postedNotifications().length, before + 1)
    }

    function test_escapeClosesThePopoverOnly() {
        const toolbar = makeToolbar({})
        const popup = openOptions(toolbar)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !popup.visible)
        compare(list.escapes, 0)
    }
}
