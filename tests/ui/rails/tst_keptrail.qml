import QtQuick
import QtTest
import Pelloquintar.Common
import Pelloquintar.Rails
import Pelloquintar.Test

TestCase {
    id: testCase
    name: "KeptPhotosRail"
    width: 900
    height: 300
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

    SignalSpy {
        id: undos
        signalName: "undo"
    }

    SignalSpy {
        id: opens
        signalName: "open"
    }

    function makeRail(count, favourites) {
        const uris = []
        const ratings = {}
        for (let i = 1; i <= count; ++i) {
            uris.push(PqTest.photo(i))
            ratings[uris[i - 1]] = (favourites || []).indexOf(i) >= 0 ? 1 : 0
        }
        const model = createTemporaryObject(modelComponent, testCase)
        model.setUris(uris, ratings)
        const rail = createTemporaryObject(railComponent, testCase, {assets: model})
        undos.clear()
        opens.clear()
        undos.target = rail
        opens.target = rail
        return rail
    }

    // The cell of row `index` once the strip has laid it out.
    function cellAt(strip, index) {
        tryVerify(() => strip.itemAtIndex(index) !== null && strip.itemAtIndex(index).uri === strip.model.uriAt(index))
        return strip.itemAtIndex(index)
    }

    // Scrolled as far as a user can.
    function scrollToEnd(strip) {
        strip.contentX = strip.originX + strip.contentWidth + strip.rightMargin - strip.width
    }

    function test_aHundredKeptPhotosDrawTwentyFourAndATile() {
        const rail = makeRail(100)
        const strip = findChild(rail, "strip")
        compare(strip.count, 24)
        const tile = findChild(rail, "overflowTile")
        verify(tile.visible)
        compare(findChild(tile, "overflowText").text, "+76")
        compare(tile.Accessible.name, "76 more kept photos")
        compare(rail.Accessible.name, "Kept photos, 100")
        compare(findChild(rail, "scopeLine").text, "100 in this group")

        scrollToEnd(strip)
        const last = cellAt(strip, 23)
        compare(last.uri, rail.assets.uriAt(23))
        const lastPlace = last.mapToItem(strip, 0, 0)
        const tilePlace = tile.mapToItem(strip, 0, 0)
        verify(tilePlace.x > lastPlace.x + last.width, "the tile follows the last cell")
        verify(tilePlace.x + tile.width <= strip.width, "and scrolls into view with it")
    }

    function test_theTileComesAndGoesAtTwentyFour() {
        const rail = makeRail(24)
        compare(findChild(rail, "strip").count, 24)
        verify(!findChild(rail, "overflowTile").visible)
        const uris = [PqTest.photo(99)]
        for (let i = 1; i <= 24; ++i)
            uris.push(PqTest.photo(i))
        rail.assets.setUris(uris)
        verify(findChild(rail, "overflowTile").visible)
        compare(findChild(findChild(rail, "overflowTile"), "overflowText").text, "+1")
        compare(cellAt(findChild(rail, "strip"), 0).uri, PqTest.photo(99))
        rail.assets.setUris(uris.slice(1))
        verify(!findChild(rail, "overflowTile").visible)
        compare(cellAt(findChild(rail, "strip"), 0).uri, PqTest.photo(1))
        // Cells still being made when the photos go make Qt 6.4 warn; the
        // rail goes first, as in a window.
        rail.destroy()
    }

    function test_favouritesArePinkWithAHeart() {
        const rail = makeRail(3, [2])
        const strip = findChild(rail, "strip")
        const keep = cellAt(strip, 0)
        const favourite = cellAt(strip, 1)
        compare(findChild(favourite, "badgeSymbol").name, "heart.circle.fill")
        compare(findChild(keep, "badgeSymbol").name, "checkmark.circle.fill")
        compare(favourite.Accessible.name, "Favorited photo")
        compare(keep.Accessible.name, "Kept photo")
        compare(findChild(favourite, "undo").accessibilityLabel, "Undo favorite")
        compare(findChild(keep, "undo").accessibilityLabel, "Undo keep")
        compare(findChild(keep, "undo").help, "Undo Keep — return to review")

        mouseClick(findChild(favourite, "undo"))
        compare(undos.count, 1)
        compare(undos.signalArguments[0][0], PqTest.photo(2))
        mouseClick(findChild(rail, "header"))
        compare(opens.count, 1)
    }

    function test_anEmptyRailShowsPlaceholders() {
        const rail = makeRail(0)
        verify(findChild(rail, "emptySlots").visible)
        verify(!findChild(rail, "strip").visible)
        compare(findChild(rail, "scopeLine").text, "In this group")
        compare(rail.Accessible.name, "Kept photos, empty")
        compare(findChild(rail, "header").help, "No kept photos in this group yet")
    }

    function test_whatsThisLabelsTheHeaderBelowIt() {
        const rail = makeRail(2)
        rail.whatsThisActive = true
        const header = findChild(rail, "header")
        let label = null
        tryVerify(() => {
            label = findChild(header, "callout")
            return label !== null && label.parent.opacity === 1
        })
        compare(label.text, "Stay in your library — undo from here")
        verify(label.mapToItem(header, 0, 0).y >= header.height, "below the header")
    }

    function test_theRailFillFollowsItsOwnScheme() {
        const rail = makeRail(1)
        rail.dark = true
        compare(rail.color, Qt.rgba(15 / 255, 78 / 255, 106 / 255, 1))
        rail.dark = false
        compare(rail.color, Qt.rgba(229 / 255, 248 / 255, 1, 1))
    }
}
