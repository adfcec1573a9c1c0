import QtQuick
import QtQuick.Controls
import QtTest
import Pelloquintar.Common
import Pelloquintar.Test
import Pelloquintar.List
import Pelloquintar.ListFixtures

// The list pane over fixture rows: keys, selection (the first row until
// the keys move it), restore, the three
// states, the footer, and keys passing to text fields, popups, menus and
// the sidebar.
Item {
    id: root
    width: 640
    height: 480

    function rows(count: int): var {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push({rowId: "r" + i, kind: "group", cellTitle: "Group " + i, subtitle: (i + 2) + " photos",
                       trailingControl: RowTrailingControl.Rescan, menuLabel: "Rescan Stacks",
                       menuSymbol: "arrow.clockwise.circle"})
        return list
    }

    FixtureRowModel {
        id: fixtureRows
    }

    Component {
        id: paneComponent

        Item {
            id: holder
            anchors.fill: parent
            property alias pane: pane
            property alias field: field
            property alias popup: popup
            property alias sidebarButton: sidebarButton
            property int activations: 0
            property string lastActivated
            property int backs: 0
            property int clicks: 0

            SplitView {
                anchors.fill: parent

                Item {
                    SplitView.preferredWidth: 120
                    Button {
                        id: sidebarButton
                        objectName: "sidebarButton"
                        text: "Sidebar"
                        focusPolicy: Qt.StrongFocus
                    }
                }

                Item {
                    SplitView.fillWidth: true
                    BrowserListPane {
                        id: pane
                        anchors.fill: parent
                        anchors.bottomMargin: 40
                        model: fixtureRows
                        onActivated: (index, rowId) => {
                            holder.activations++
                            holder.lastActivated = rowId
                        }
                        onClicked: holder.clicks++
                        onBackRequested: holder.backs++
                    }
                    TextField {
                        id: field
                        anchors.bottom: parent.bottom
                        width: 200
                    }
                }
            }

            Popup {
                id: popup
                width: 100
                height: 100
            }
        }
    }

    TestCase {
        name: "ListPane"
        when: windowShown

        function init() {
            fixtureRows.rows = []
            HelpState.whatsThisModeActive = false
        }

        // Within 3 s the window stops drawing for 300 ms.
        function verifyStill(window: Window) {
            let frames = 0
            const count = () => ++frames
            window.frameSwapped.connect(count)
            let still = false
            for (let tries = 0; tries < 10 && !still; ++tries) {
                const before = frames
                wait(300)
                still = frames === before
            }
            window.frameSwapped.disconnect(count)
            verify(still, "the window still draws after " + frames + " frames")
        }

        function make(count: int): Item {
            fixtureRows.rows = root.rows(count)
            const holder = createTemporaryObject(paneComponent, root)
            verify(holder)
            waitForRendering(holder)
            return holder
        }

        function test_arrowsMoveAndReturnOpens() {
            const holder = make(30)
            const pane = holder.pane
            compare(pane.selection.selectedId, "r0", "a level opens with its first row selected")
            keyClick(Qt.Key_Return)
            compare(holder.activations, 1, "Return right after opening opens the first row")
            compare(holder.lastActivated, "r0")
            keyClick(Qt.Key_Down)
            compare(pane.selection.selectedId, "r1")
            keyClick(Qt.Key_Down, Qt.ShiftModifier)
            compare(pane.selection.selectedId, "r2", "Shift-Down still moves")
            keyClick(Qt.Key_PageDown)
            compare(pane.selection.selectedId, "r14")
            keyClick(Qt.Key_PageDown)
            keyClick(Qt.Key_PageDown)
            compare(pane.selection.selectedId, "r29")
            // The selected row is scrolled into view.
            tryVerify(() => pane.listView.contentY > 0)
            const row = findChild(pane.listView, "row_r29")
            verify(row)
            verify(row.selected)
            verify(row.y + row.height <= pane.listView.contentY + pane.listView.height + 1)
            keyClick(Qt.Key_Up, Qt.ControlModifier)
            compare(pane.selection.selectedId, "r29", "Ctrl-Up passes")
            keyClick(Qt.Key_Return)
            compare(holder.activations, 2)
            compare(holder.lastActivated, "r29")
            keyClick(Qt.Key_Home)
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_A)
            compare(pane.selection.selectedId, "r29")
        }

        function test_escapeLeavesOnlyWhenItCan() {
            const holder = make(3)
            keyClick(Qt.Key_Escape)
            compare(holder.backs, 0)
            holder.pane.canGoBack = true
            keyClick(Qt.Key_Escape)
            compare(holder.backs, 1)
        }

        function test_escapeWithWhatsThisOnlyTurnsItOff_data() {
            return [{tag: "root", canGoBack: false}, {tag: "child", canGoBack: true}]
        }

        function test_escapeWithWhatsThisOnlyTurnsItOff(data) {
            const holder = make(3)
            holder.pane.canGoBack = data.canGoBack
            HelpState.whatsThisModeActive = true
            holder.pane.whatsThisActive = true
            keyClick(Qt.Key_Escape)
            compare(HelpState.whatsThisModeActive, false)
            compare(holder.backs, 0, "the level stays")
        }

        function test_keysPassWhileSomethingElseHasThem_data() {
            return [{tag: "text field"}, {tag: "popup"}, {tag: "menu"}, {tag: "sidebar"}]
        }

        function test_keysPassWhileSomethingElseHasThem(data) {
            const holder = make(5)
            const pane = holder.pane
            holder.pane.canGoBack = true
            if (data.tag === "text field") {
                holder.field.forceActiveFocus()
            } else if (data.tag === "popup") {
                holder.popup.open()
                tryCompare(holder.popup, "opened", true)
            } else if (data.tag === "menu") {
                const row = findChild(pane.listView, "row_r1")
                verify(row.openContextMenu(Qt.point(20, 10)))
                tryCompare(row.openMenu, "opened", true)
            } else {
                holder.sidebarButton.forceActiveFocus()
                verify(holder.sidebarButton.activeFocus)
            }
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Escape)
            compare(pane.selection.selectedId, "r0", "Down is not the level's")
            compare(holder.backs, 0, "Escape is not the level's")
            if (data.tag === "text field" || data.tag === "sidebar") {
                keyClick(Qt.Key_Return)
                compare(holder.activations, 0)
            }
        }

        // Where the keys go shows: a ring round the selected row (the first
        // one as the list opens), never two; none while the sidebar, a field
        // or a menu has them.
        function test_theFocusRingShowsWhereTheKeysGo_data() {
            return [{tag: "text field"}, {tag: "menu"}, {tag: "sidebar"}]
        }

        function test_theFocusRingShowsWhereTheKeysGo(data) {
            const holder = make(5)
            const pane = holder.pane
            const listRing = findChild(pane, "listFocusRing")
            tryCompare(pane, "hasKeys", true)
            const first = findChild(pane.listView, "row_r0")
            tryVerify(() => findChild(first, "focusRing").visible, 5000, "the first row shows the list has the keys")
            verify(!listRing.visible, "one ring at a time")
            keyClick(Qt.Key_Down)
            const row = findChild(pane.listView, "row_r1")
            const ring = findChild(row, "focusRing")
            verify(ring.visible)
            compare(ring.border.color, Theme.focusRing)
            verify(ring.border.width >= 2)
            verify(!listRing.visible, "one ring at a time")
            verify(!findChild(first, "focusRing").visible)

            let menu = null
            if (data.tag === "text field") {
                holder.field.forceActiveFocus()
            } else if (data.tag === "menu") {
                verify(row.openContextMenu(Qt.point(20, 10)))
                menu = row.openMenu
                tryCompare(menu, "opened", true)
            } else {
                holder.sidebarButton.forceActiveFocus()
            }
            tryCompare(pane, "hasKeys", false)
            verify(!ring.visible, "the row keeps its tint but not the ring")
            verify(row.selected)
            if (menu) {
                menu.close()
                tryCompare(menu, "visible", false)
            }
            pane.forceActiveFocus()
            tryCompare(pane, "hasKeys", true)
            verify(ring.visible)
        }

        function test_aRowMenuOpensByRightClickAndMenuLessRowsHaveNone() {
            fixtureRows.rows = [{rowId: "a", cellTitle: "A", menuLabel: "Rescan Stacks"}, {rowId: "b", cellTitle: "B"}]
            const holder = createTemporaryObject(paneComponent, root)
            waitForRendering(holder)
            const a = findChild(holder.pane.listView, "row_a")
            const b = findChild(holder.pane.listView, "row_b")
            mouseClick(a, 40, a.height / 2, Qt.RightButton)
            tryVerify(() => a.openMenu !== null && a.openMenu.opened)
            a.openMenu.close()
            mouseClick(b, 40, b.height / 2, Qt.RightButton)
            compare(b.openMenu, null)
            compare(b.openContextMenu(Qt.point(0, 0)), false)
        }

        function test_aClickOpensTheRowWithoutSelectingIt() {
            const holder = make(3)
            const row = findChild(holder.pane.listView, "row_r2")
            mouseClick(row, 60, row.height / 2)
            compare(holder.clicks, 1)
            compare(holder.pane.selection.selectedId, "r0", "the selection stays where the keys left it")
        }

        function test_restoreSelectsOnceWhenTheRowArrives() {
            const holder = make(3)
            const pane = holder.pane
            pane.restoreSelectionId = "r40"
            compare(pane.selection.selectedId, "r0", "the first row until the row to restore turns up")
            fixtureRows.rows = root.rows(60)
            compare(pane.selection.selectedId, "r40")
            // Centred.
            tryVerify(() => {
                const row = findChild(pane.listView, "row_r40")
                return row && Math.abs(row.y + row.height / 2 - (pane.listView.contentY + pane.listView.height / 2)) < row.height
            })
            pane.restoreSelectionId = "r5"
            fixtureRows.rows = root.rows(10)
            compare(pane.selection.selectedId, "r0", "the vanished row gives way to the first; no second restore")
        }

        function test_aNewEpochKeepsTheSelection() {
            const holder = make(10)
            keyClick(Qt.Key_PageDown)
            compare(holder.pane.selection.selectedId, "r9")
            holder.pane.listEpoch = 7
            fixtureRows.rows = root.rows(10)
            compare(holder.pane.selection.selectedId, "r9")
        }

        function test_states_data() {
            return [
                {tag: "rows with footer", rows: 2, overflow: 1, completed: -1, progress: false,
                 list: true, footer: "+1 more single photos (zoom out or filter duplicates-only)"},
                {tag: "completed", rows: 0, overflow: 3, completed: CompletedPoolEmptyKind.AllRanked, progress: true,
                 list: false, completedView: true},
                {tag: "empty waiting", rows: 0, overflow: 3, completed: -1, progress: true, list: false,
                 empty: true, spinner: true},
                {tag: "empty", rows: 0, overflow: 0, completed: -1, progress: false, list: false, empty: true}
            ]
        }

        function test_states(data) {
            fixtureRows.rows = root.rows(data.rows)
            const holder = createTemporaryObject(paneComponent, root)
            const pane = holder.pane
            pane.sectionTitle = "2 groups"
            pane.singletonOverflow = data.overflow
            pane.completedEmpty = data.completed
            pane.showsEmptyProgress = data.progress
            waitForRendering(holder)
            compare(findChild(pane, "sectionHeader").visible, true, "the header shows in every state")
            compare(findChild(pane, "showCompleted").visible, true)
            compare(pane.listView.visible, data.list)
            const footer = findChild(pane.listView, "overflowFooter")
            if (data.footer !== undefined) {
                verify(footer && footer.visible)
                compare(footer.text, data.footer)
            } else {
                verify(!footer || !pane.listView.visible)
            }
            compare(findChild(pane, "completedView").visible, data.completedView === true)
            compare(findChild(pane, "emptyState").visible, data.empty === true)
            compare(findChild(pane, "emptyProgress").visible && findChild(pane, "emptyState").visible,
                    data.spinner === true)
            if (data.empty)
                compare(findChild(pane, "emptyMessage").text, "Nothing in this selection.")
        }

        // A row's spinner turns only while the row is in the view: the rows
        // the list keeps ready past its edges are culled, not hidden, and a
        // spinner turning there would keep the window drawing an unchanged
        // screen.
        function test_spinnersTurnOnlyInTheView_data() {
            return [{tag: "in the view", rows: 0}, {tag: "kept ready above the view", rows: 30}]
        }

        function test_spinnersTurnOnlyInTheView(data) {
            // The first 30 rows are being analysed.
            fixtureRows.rows = root.rows(60).map((row, i) => i < 30 ? Object.assign(row, {trailingControl: RowTrailingControl.Spinner})
                                                                       : row)
            const holder = createTemporaryObject(paneComponent, root)
            const view = holder.pane.listView
            waitForRendering(holder)
            // Scrolled down a row at a time, as the keys do: the rows left
            // above stay made while they are in the list's cache.
            const rowHeight = findChild(view, "row_r0").height
            for (let i = 1; i <= data.rows; ++i)
                view.contentY = i * rowHeight
            waitForRendering(holder)
            // The analysed rows made (pooled ones are hidden), in the view or
            // kept ready past it, once the list has filled its cache.
            const made = () => {
                const rows = []
                for (let i = 0; i < 30; ++i) {
                    const row = findChild(view, "row_r" + i)
                    if (row && row.visible)
                        rows.push({row: row, seen: row.y + row.height > view.contentY && row.y < view.contentY + view.height})
                }
                return rows
            }
            tryVerify(() => made().some(entry => !entry.seen), 3000, "rows are kept ready past the view")
            // Once the list has settled, the spinners turn in the rows seen.
            const wrong = () => made().filter(entry => findChild(entry.row, "spinner").spinning !== entry.seen)
                                      .map(entry => entry.row.objectName + (entry.seen ? " seen" : " unseen"))
            tryVerify(() => wrong().length === 0, 3000, wrong().join(", "))
            const turning = made().filter(entry => entry.seen).length
            if (data.rows === 0) {
                verify(turning > 0)
                return
            }
            compare(turning, 0)
            verifyStill(holder.Window.window)
        }

        // Rows arriving above the first leave nothing moving, seen or not.
        function test_rowsArrivingAboveLeaveTheWindowStill() {
            const holder = make(3)
            for (let i = 0; i < 100; ++i)
                fixtureRows.insert(0, {rowId: "n" + i, kind: "group", cellTitle: "New " + i, subtitle: "2 photos"})
            compare(holder.pane.listView.count, 103)
            verifyStill(holder.Window.window)
        }

        function test_showCompletedSwitchFlipsTheStoredValue() {
            const holder = make(1)
            const button = findChild(holder.pane, "showCompleted")
            compare(button.shown, false)
            compare(findChild(button, "symbol").name, "checkmark.circle")
            compare(button.Accessible.name, "Completed groups")
            mouseClick(button)
            compare(button.shown, true)
            compare(findChild(button, "symbol").name, "checkmark.circle.fill")
            compare(Defaults.boolValue("dedupShowCompleted"), true)
            mouseClick(button)
            compare(Defaults.boolValue("dedupShowCompleted"), false)
        }
    }
}
