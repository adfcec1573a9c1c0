import QtQuick
import QtTest
import Pelloquintar.List

TestCase {
    id: testCase
    name: "LevelScanHeader"
    width: 640
    height: 200
    visible: true
    when: windowShown

    Component {
        id: headerComponent
        Item {
            property alias texts: theTexts
            property alias header: theHeader
            width: 600
            height: 100

            LevelTextsModel {
                id: theTexts
                poolCount: 812
            }
            LevelScanHeader {
                id: theHeader
                width: 600
                session: null
                texts: theTexts
            }
        }
    }

    function test_nothingToSayShowsNothing() {
        const holder = createTemporaryObject(headerComponent, testCase)
        verify(!holder.header.visible)
        compare(holder.header.implicitHeight, 0)
    }

    function test_theGroupingProgressStandsInTheStatusLine() {
        const holder = createTemporaryObject(headerComponent, testCase)
        holder.texts.isPartitioningAxis = true
        holder.texts.partitioningAxisTitle = "Country"
        holder.texts.axis = "country"
        verify(holder.header.visible)
        const control = findChild(holder.header, "statusControl")
        verify(control.visible)
        compare(findChild(control, "status").text, "Grouping 812 photos by Country…")
        verify(!findChild(holder.header, "placeHeader").visible)
        // No scan work: a line only, no ring.
        verify(!findChild(control, "ring").visible)
    }

    function test_placeLevelsNameTheirPlacesWhileNamesArePending() {
        const holder = createTemporaryObject(headerComponent, testCase)
        holder.texts.axis = "location"
        // Nothing pending and no scan line: nothing.
        verify(!holder.header.visible)
        holder.texts.pendingPlaces = 1
        verify(holder.header.visible)
        const place = findChild(holder.header, "placeHeader")
        verify(place.visible)
        const naming = findChild(place, "namingControl")
        verify(naming.visible)
        compare(findChild(naming, "status").text,
                "812 photos · naming places, 1 location left · groups update as names arrive")
        verify(!findChild(place, "fallbackControl").visible)
        holder.texts.pendingPlaces = 0
        verify(!holder.header.visible)
    }
}
