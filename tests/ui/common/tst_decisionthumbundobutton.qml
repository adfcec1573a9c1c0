import QtQuick
import QtQuick.Controls
import QtTest
import Pelloquintar.Common

TestCase {
    id: testCase
    name: "DecisionThumbUndoButton"
    width: 200
    height: 200
    visible: true
    when: windowShown

    Component {
        id: button
        DecisionThumbUndoButton {
            x: 50
            y: 50
            help: "Undo Remove — restore to review"
            accessibilityLabel: "Undo remove"
            accessibilityHint: "Restores this photo to the review queue"
        }
    }

    SignalSpy {
        id: clicks
        signalName: "clicked"
    }

    function test_aClickCallsTheActionOnce() {
        const made = createTemporaryObject(button, testCase)
        clicks.target = made
        mouseClick(made)
        compare(clicks.count, 1)
    }

    // The visible text item that says `text`, under `item`.
    function findText(item, text) {
        if (!item || !item.visible)
            return null
        if (item.text === text && item.width > 0)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findText(item.children[i], text)
            if (found)
                return found
        }
        return null
    }

    function test_textsAreShownVerbatim() {
        const made = createTemporaryObject(button, testCase)
        mouseMove(made)
        tryVerify(() => findText(made.Overlay.overlay, "Undo Remove — restore to review") !== null, 3000,
                  "the tool tip shows the help text")
        compare(made.Accessible.name, "Undo remove")
        compare(made.Accessible.description, "Restores this photo to the review queue")
        compare(made.Accessible.role, Accessible.Button)
    }

    function test_aWhiteArrowOnTheAccentDisc() {
        const made = createTemporaryObject(button, testCase)
        const symbol = findChild(made, "symbol")
        compare(symbol.name, "arrow.uturn.backward.circle.fill")
        compare(symbol.color, Qt.color("white"))
        compare(symbol.secondaryColor, Theme.accent)
        compare(symbol.size, 20)
    }
}
