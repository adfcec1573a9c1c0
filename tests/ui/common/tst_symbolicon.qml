import QtQuick
import QtTest
import Pelloquintar.Common

// A symbol's first picture is drawn on the image loader's thread, so the
// screen that makes it does not wait for it; once shown, a new colour shows
// at once, with no blank frame while it loads.
TestCase {
    id: testCase
    name: "SymbolIcon"
    width: 100
    height: 100
    visible: true
    when: windowShown

    Component {
        id: icon
        SymbolIcon {
            name: "checkmark.circle"
            // A size and colours no other test draws: nothing cached.
            size: 23
            color: "#102030"
        }
    }

    function test_theFirstPictureLoadsOffTheMainThreadAndANewColourAtOnce() {
        const made = createTemporaryObject(icon, testCase)
        compare(made.status, Image.Loading, "drawn in the turn that made it")
        tryCompare(made, "status", Image.Ready)
        compare(made.implicitWidth, 23)

        made.color = "#302010"
        compare(made.status, Image.Ready, "blank while the new colour loaded")
        compare(made.source.toString(), "image://symbol/302010/none/checkmark.circle")
        compare(made.implicitWidth, 23)
    }
}
