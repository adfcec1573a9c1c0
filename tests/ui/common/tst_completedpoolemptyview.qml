import QtQuick
import QtTest
import Pelloquintar.Common

TestCase {
    id: testCase
    name: "CompletedPoolEmptyView"
    width: 600
    height: 400
    visible: true
    when: windowShown

    Component {
        id: view
        CompletedPoolEmptyView {
            width: 600
            height: 400
        }
    }

    function test_kinds_data() {
        return [
            {tag: "allRanked", kind: CompletedPoolEmptyKind.AllRanked, title: "All done",
             hint: "Every photo in this group is ranked. Click the checkmark to show completed groups, or click Kept to browse what you kept."},
            {tag: "duplicatesFinished", kind: CompletedPoolEmptyKind.DuplicatesFinished, title: "Duplicates are done",
             hint: "Every stack here is ranked. Show unranked photos to keep going, or click the checkmark to see completed groups."},
        ]
    }

    function test_kinds(data) {
        const state = createTemporaryObject(view, testCase, {kind: data.kind})
        compare(findChild(state, "title").text, data.title)
        compare(findChild(state, "hint").text, data.hint)
    }

    function test_accessibleAsOneElement_data() {
        return test_kinds_data()
    }

    function test_accessibleAsOneElement(data) {
        const state = createTemporaryObject(view, testCase, {kind: data.kind})
        const content = findChild(state, "content")
        compare(content.Accessible.name, data.title + " " + data.hint)
        verify(findChild(state, "seal").Accessible.ignored)
        verify(findChild(state, "title").Accessible.ignored)
        verify(findChild(state, "hint").Accessible.ignored)
    }

    function test_hintWrapsInsideTheInset() {
        const state = createTemporaryObject(view, testCase, {kind: CompletedPoolEmptyKind.AllRanked})
        state.width = 260
        const hint = findChild(state, "hint")
        verify(hint.lineCount > 1)
        verify(!hint.truncated)
        verify(hint.width <= 260 - 2 * 24)
    }
}
