import QtQuick
import QtTest
import Pelloquintar.Test
import Pelloquintar.List

// The row views from their values: badges, trailing controls, marks,
// accessibility texts.
Item {
    id: root
    width: 600
    height: 400

    Component {
        id: rowComponent
        BrowserRowView {
            width: 500
        }
    }

    Component {
        id: badgeComponent
        StackCountBadge {
            count: 6
        }
    }

    TestCase {
        name: "RowViews"
        when: windowShown

        function test_trailingControls_data() {
            return [
                {tag: "analysing", control: RowTrailingControl.Spinner, spinner: true, button: false},
                {tag: "waiting", control: RowTrailingControl.Analyze, spinner: false, button: true,
                 name: "Analyze group stacks"},
                {tag: "rescan", control: RowTrailingControl.Rescan, spinner: false, button: true,
                 name: "Rescan group stacks"},
                {tag: "one photo", control: RowTrailingControl.NoControl, spinner: false, button: false}
            ]
        }

        function test_trailingControls(data) {
            const row = createTemporaryObject(rowComponent, root, {title: "March", subtitle: "12 photos",
                                                                     trailingControl: data.control})
            const trailing = findChild(row, "trailingControl")
            // A part the mode does not show is not made at all.
            const spinner = findChild(row, "spinner")
            compare(spinner !== null && spinner.visible, data.spinner)
            const button = findChild(row, "analyzeButton")
            compare(button !== null && button.visible, data.button)
            if (data.name)
                compare(button.Accessible.name, data.name)
            compare(trailing.width, data.control === RowTrailingControl.NoControl ? 0 : 36)
        }

        function test_analyseButtonAsksForAnalysis() {
            const row = createTemporaryObject(rowComponent, root, {title: "March", subtitle: "8 photos",
                                                                     trailingControl: RowTrailingControl.Analyze})
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'analyzeRequested' }", root)
            spy.target = row
            waitForRendering(row)
            mouseClick(findChild(row, "analyzeButton"))
            compare(spy.count, 1)
        }

        // The style's panel behind the button is made only while the
        // pointer is on it (or it is pressed), and goes when the pointer leaves.
        function test_analyseButtonPanelShowsUnderThePointer() {
            const row = createTemporaryObject(rowComponent, root, {title: "March", subtitle: "8 photos",
                                                                     trailingControl: RowTrailingControl.Rescan})
            waitForRendering(row)
            const button = findChild(row, "analyzeButton")
            compare(button.background.item, null)
            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(() => button.background.item !== null && button.background.item.visible)
            compare(button.background.item.width, button.width)
            mouseMove(row, 4, 4)
            tryVerify(() => button.background.item === null)
        }

        function test_cellAccessibility() {
            const row = createTemporaryObject(rowComponent, root, {title: "March", subtitle: "12 photos",
                                                                     help: "Open group"})
            const button = findChild(row, "rowButton")
            compare(button.Accessible.name, "March, 12 photos")
            compare(row.helpText, "Open group")
            const single = createTemporaryObject(rowComponent, root, {rowKind: BrowserRowView.Single,
                                                                        subtitle: "March 5, 2024"})
            const singleButton = findChild(single, "rowButton")
            compare(singleButton.Accessible.name, "Single photo")
            compare(singleButton.Accessible.description, "Opens this photo for a keep or reject decision")
            compare(single.helpText, "Review this photo")
            compare(findChild(single, "title").text, "Photo")
        }

        function test_badgeOnStackRowsOnly_data() {
            return [
                {tag: "group", kind: BrowserRowView.Group, stackView: false, badge: false},
                {tag: "stack cell", kind: BrowserRowView.Stack, stackView: false, badge: true},
                {tag: "stack view", kind: BrowserRowView.Stack, stackView: true, badge: true}
            ]
        }

        function test_badgeOnStackRowsOnly(data) {
            const covers = [PqTest.photo(1), PqTest.photo(2), PqTest.photo(3)]
            const row = createTemporaryObject(rowComponent, root, {rowKind: data.kind, stackView: data.stackView,
                                                                     coverPhotoUris: covers, badgeCount: 3,
                                                                     badgeMiniUris: covers.slice(1)})
            // Where it does not show it is not made.
            const badge = findChild(row, "badge")
            compare(badge !== null && badge.visible, data.badge)
        }

        // A small cover (the list's default 40 points, 32 inside the
        // margins) has room for the symbol and the count only.
        function test_badgeMinis_data() {
            return [{tag: "none", minis: 0, symbol: true, shown: 0}, {tag: "one", minis: 1, symbol: false, shown: 1},
                    {tag: "five", minis: 5, symbol: false, shown: 3},
                    {tag: "small cover", minis: 3, width: 32, symbol: true, shown: 0},
                    {tag: "middle cover", minis: 3, width: 44, symbol: false, shown: 2},
                    {tag: "large cover", minis: 3, width: 88, symbol: false, shown: 3}]
        }

        function test_badgeMinis(data) {
            const uris = []
            for (let i = 0; i < data.minis; ++i)
                uris.push(PqTest.photo(i + 1))
            const badge = createTemporaryObject(badgeComponent, root)
            badge.miniUris = uris
            if (data.width !== undefined)
                badge.availableWidth = data.width
            compare(findChild(badge, "badgeSymbol").visible, data.symbol)
            compare(findChild(badge, "badgeCount").text, "6")
            compare(badge.shownMinis, data.shown)
            if (data.width !== undefined) {
                waitForRendering(badge)
                verify(badge.width <= data.width + 1, "the badge stays on its cover: " + badge.width)
            }
            compare(badge.Accessible.name, "Duplicate stack of 6 photos")
        }

        function test_aCellWithoutCoverStartsAtTheLeadingEdge() {
            const row = createTemporaryObject(rowComponent, root, {title: "March", subtitle: "2 photos"})
            waitForRendering(row)
            compare(findChild(row, "cover").visible, false)
            const title = findChild(row, "title")
            compare(title.mapToItem(row.cell, 0, 0).x, 0)
        }
    }
}
