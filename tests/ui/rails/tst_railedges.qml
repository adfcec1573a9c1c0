import QtQuick
import QtTest
import Pelloquintar.Rails
import Pelloquintar.Test

// A rail scrolled so that a cell lies just before its view: the cell's undo
// badge, which overhangs its photo, still shows at the view's edge.
TestCase {
    id: testCase
    name: "RailEdges"
    width: 600
    height: 200
    visible: true
    when: windowShown

    Component {
        id: railComponent
        KeptPhotosRail {
            width: testCase.width
        }
    }

    Component {
        id: modelComponent
        DecisionAssetListModel {}
    }

    function test_theBadgeOfACellJustBeforeTheViewShows() {
        const uris = []
        for (let i = 1; i <= 20; ++i)
            uris.push(PqTest.photo(i))
        const model = createTemporaryObject(modelComponent, testCase)
        model.setUris(uris)
        const rail = createTemporaryObject(railComponent, testCase, {assets: model})
        const strip = findChild(rail, "strip")
        tryVerify(() => strip.itemAtIndex(0) !== null)
        const first = strip.itemAtIndex(0)
        const step = first.width + strip.spacing
        // The third cell ends two pixels before the view begins.
        strip.contentX = strip.originX + 2 * step + first.width + 2
        tryVerify(() => strip.itemAtIndex(3) !== null && strip.itemAtIndex(3).mapToItem(strip, 0, 0).x > 0)
        const before = strip.itemAtIndex(2)
        verify(before !== null, "the cell before the view is made")
        const badge = findChild(before, "undo")
        verify(badge.mapToItem(strip, badge.width, 0).x > 0, "its badge reaches into the view")
    }
}
