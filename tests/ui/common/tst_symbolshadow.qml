import QtQuick
import QtTest
import Pelloquintar.Common

// The shadow under a round badge draws as SymbolIcon draws the disc in
// black at 35 %: the same picture, asked for at the same size.
TestCase {
    id: testCase
    name: "SymbolShadow"
    width: 100
    height: 60
    visible: true
    when: windowShown

    Component {
        id: pair

        Row {
            property alias icon: icon
            property alias shadow: shadow

            spacing: 10

            SymbolIcon {
                id: icon
                name: "circle.fill"
                size: 21
                color: "#59000000"
            }

            SymbolShadow {
                id: shadow
                size: 21
                devicePixelRatio: icon.Screen.devicePixelRatio
            }
        }
    }

    function test_drawsAsTheSymbolOfTheDisc() {
        const made = createTemporaryObject(pair, testCase)
        tryCompare(made.icon, "status", Image.Ready)
        tryCompare(made.shadow, "status", Image.Ready)
        compare(made.shadow.source, made.icon.source)
        compare(made.shadow.sourceSize, made.icon.sourceSize)
        compare(made.shadow.width, made.icon.width)
        compare(made.shadow.height, made.icon.height)
        compare(made.shadow.fillMode, made.icon.fillMode)
        compare(made.shadow.smooth, made.icon.smooth)
        const drawn = grabImage(made)
        for (let y = 0; y < made.icon.height; ++y) {
            for (let x = 0; x < made.icon.width; ++x)
                compare(drawn.pixel(made.shadow.x + x, y), drawn.pixel(x, y), "at " + x + ", " + y)
        }
    }
}
