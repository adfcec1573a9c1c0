import QtQuick
import QtTest
import Pelloquintar.Common

TestCase {
    id: testCase
    name: "UnavailableStateView"
    width: 500
    height: 400
    visible: true
    when: windowShown

    Component {
        id: view
        UnavailableStateView {
            width: 500
            height: 400
        }
    }

    function visibleChildren(item) {
        let shown = []
        for (let i = 0; i < item.children.length; ++i) {
            if (item.children[i].visible)
                shown.push(item.children[i])
        }
        return shown
    }

    function test_withoutDescriptionOnlySymbolAndTitle() {
        const state = createTemporaryObject(view, testCase, {title: "No Photos", systemImage: "photo"})
        const title = findChild(state, "title")
        const description = findChild(state, "description")
        compare(title.text, "No Photos")
        verify(!description.visible)
        const shown = visibleChildren(title.parent)
        compare(shown.length, 2)
        compare(shown[0].name, "photo")
        compare(shown[1], title)
    }

    function test_descriptionUnderTheTitleCentred() {
        const text = "Those photos are no longer in the current library snapshot."
        const state = createTemporaryObject(view, testCase, {title: "Stack unavailable",
                                                             systemImage: "rectangle.stack.badge.minus",
                                                             description: text})
        const title = findChild(state, "title")
        const description = findChild(state, "description")
        waitForItemPolished(title.parent)
        verify(description.visible)
        compare(description.text, text)
        verify(description.y > title.y + title.height - 1)
        compare(description.horizontalAlignment, Text.AlignHCenter)
        const content = title.parent
        const centre = content.mapToItem(state, content.width / 2, content.height / 2)
        fuzzyCompare(centre.x, state.width / 2, 1)
        fuzzyCompare(centre.y, state.height / 2, 1)
    }

    function test_longDescriptionWrapsWithinTheInset() {
        const state = createTemporaryObject(view, testCase, {title: "No rejected photos", systemImage: "trash",
                                                             description: "Photos you mark Remove in a stack show up here. ".repeat(8)})
        state.width = 300
        const description = findChild(state, "description")
        verify(description.lineCount > 1)
        verify(!description.truncated)
        verify(description.width <= 300 - 2 * 16)
    }
}
