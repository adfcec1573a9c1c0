import QtQuick
import QtTest
import Pelloquintar.Common
import Pelloquintar.Review
import Pelloquintar.ReviewTestRig

Item {
    id: root
    width: 900
    height: 300

    Component {
        id: detailsComponent

        Item {
            property alias rig: theRig
            readonly property Item chip: chipLoader.item
            readonly property Item chips: chipsLoader.item

            anchors.fill: parent

            DetailsTestRig {
                id: theRig
            }
            // The views come once the rig has its stack, as on the screen.
            Loader {
                id: chipLoader
                active: theRig.details !== null
                sourceComponent: StackPositionChip {
                    details: theRig.details
                }
            }
            Loader {
                id: chipsLoader
                y: 100
                active: theRig.details !== null
                sourceComponent: PhotoDetailChips {
                    details: theRig.details
                }
            }
        }
    }

    TestCase {
        name: "CompareDetails"
        when: windowShown

        // A stack of `count` photos behind fresh views.
        function makeDetails(count, library) {
            const holder = createTemporaryObject(detailsComponent, root)
            verify(holder)
            holder.rig.makeStack(count, library)
            return holder
        }

        function visibleChildren(item, name) {
            let found = 0
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === name && child.visible)
                    ++found
                found += visibleChildren(child, name)
            }
            return found
        }

        function init() {
            const holder = createTemporaryObject(detailsComponent, root)
            holder.rig.resetShownDetails()
        }

        function test_chipShowsTwelveDotsThenText() {
            const twelve = makeDetails(12, false)
            tryCompare(twelve.chip.details, "positionShowsDots", true)
            compare(visibleChildren(twelve.chip, "dot") + visibleChildren(twelve.chip, "focusedDot"), 12)
            compare(visibleChildren(twelve.chip, "focusedDot"), 1)
            compare(findChild(twelve.chip, "positionText").visible, false)

            const thirteen = makeDetails(13, false)
            const text = findChild(thirteen.chip, "positionText")
            compare(text.visible, true)
            compare(text.text, "1 of 13")
            compare(visibleChildren(thirteen.chip, "dot") + visibleChildren(thirteen.chip, "focusedDot"), 0)
            compare(thirteen.chip.Accessible.name, "Burst · 13 photos · photo 1 of 13 undecided")

            // Another photo focused: the text follows.
            verify(thirteen.rig.focus(thirteen.rig.rail[4]))
            compare(text.text, "5 of 13")
        }

        function test_clockBringsBackTheTimeAndPlaceForTheNextStackToo() {
            const first = makeDetails(3, true)
            const clock = findChild(first.chips, "clockChip")
            const detail = findChild(first.chips, "detailChip")
            const place = findChild(first.chips, "locationChip")
            compare(clock.visible, true)
            compare(findChild(first.chips, "metadataChips").visible, false)

            mouseClick(clock)
            compare(first.rig.details.metadataVisible, true)
            compare(clock.visible, false)
            tryCompare(findChild(first.chips, "metadataChips"), "opacity", 1)
            verify(findChild(first.chips, "metadataChips").visible)
            compare(detail.text, "Jan 1, 2026, 12:02:00\u202fAM")
            compare(detail.Accessible.name, "Photo taken Jan 1, 2026, 12:02:00\u202fAM")
            compare(place.text, "Lisbon, Portugal")
            compare(place.Accessible.name, "Photo location: Lisbon, Portugal")

            // The next stack opens with them shown; a click hides them again.
            const second = makeDetails(2, false)
            const secondMetadata = findChild(second.chips, "metadataChips")
            verify(secondMetadata.visible)
            compare(findChild(second.chips, "locationChip").visible, false)
            mouseClick(findChild(second.chips, "detailChip"))
            compare(second.rig.details.metadataVisible, false)
            tryCompare(secondMetadata, "visible", false)
            verify(findChild(second.chips, "clockChip").visible)
        }

        function test_libraryPhotoOffersEditFolderPhotoOffersTheFileManager() {
            const library = makeDetails(2, true)
            const edit = findChild(library.chips, "editButton")
            compare(edit.visible, true)
            compare(edit.text, "Edit")
            compare(findChild(library.chips, "revealButton").visible, false)
            mouseClick(edit)
            compare(library.rig.edited(), [library.rig.rail[0]])
            compare(library.rig.status, "")

            const folder = makeDetails(2, false)
            const reveal = findChild(folder.chips, "revealButton")
            compare(reveal.visible, true)
            compare(reveal.text, "Show in File Manager")
            compare(findChild(folder.chips, "editButton").visible, false)
            // Its file is nowhere: the status line says so, nothing opens.
            mouseClick(reveal)
            compare(folder.rig.revealed(), [])
            compare(folder.rig.status, "Can't locate this photo's file")
        }
    }
}
