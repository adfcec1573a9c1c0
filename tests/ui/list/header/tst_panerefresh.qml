import QtQuick
import QtTest
import Pelloquintar.List
import Pelloquintar.ListHeaderTestRig

TestCase {
    id: testCase
    name: "PaneRefresh"
    width: 400
    height: 300
    visible: true
    when: windowShown

    ListHeaderTestRig {
        id: rig
    }

    Component {
        id: shortcutComponent
        PaneRefreshShortcut {
            refresh: rig.refresh
        }
    }

    function test_f5AndCtrlRReloadTheLibraryAtTheRoot() {
        const shortcut = createTemporaryObject(shortcutComponent, testCase)
        const before = rig.libraryReloads
        keyClick(Qt.Key_F5)
        tryCompare(rig, "libraryReloads", before + 1)
        tryVerify(() => !rig.refresh.isRefreshing)
        keyClick(Qt.Key_R, Qt.ControlModifier)
        tryCompare(rig, "libraryReloads", before + 2)
        compare(rig.photoLoads, 0)
    }

    function test_belowTheRootTheKeysDoNothing() {
        const shortcut = createTemporaryObject(shortcutComponent, testCase, {active: false})
        const before = rig.libraryReloads
        keyClick(Qt.Key_F5)
        // A reload would have begun inside the key press.
        verify(!rig.refresh.isRefreshing)
        compare(rig.libraryReloads, before)
    }
}
