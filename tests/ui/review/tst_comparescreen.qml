import QtQuick
import QtQuick.Controls
import QtTest
import Pelloquintar.Common
import Pelloquintar.Review
import Pelloquintar.ReviewTestRig

Item {
    id: root
    width: 900
    height: 640

    Component {
        id: reviewComponent

        Item {
            property alias rig: theRig
            property alias screen: theScreen
            property alias field: theField
            property alias keySink: theKeySink

            anchors.fill: parent

            ReviewTestRig {
                id: theRig
            }
            StackReviewScreen {
                id: theScreen
                anchors.fill: parent
                controller: theRig.review
            }
            TextField {
                id: theField
                x: 10
                y: root.height - 40
                width: 120
            }
            // Counts the keys that reach an ordinary focused item.
            Item {
                id: theKeySink
                property int presses: 0
                Keys.onPressed: presses += 1
            }
        }
    }

    Component {
        id: singleComponent

        Item {
            property alias rig: theRig
            property alias screen: theScreen

            anchors.fill: parent

            ReviewTestRig {
                id: theRig
            }
            StackReviewScreen {
                id: theScreen
                anchors.fill: parent
                controller: theRig.singlePhotoReview()
            }
        }
    }

    Component {
        id: chromeComponent

        CompareActionChrome {
            width: 600
            height: 90
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "CompareScreen"
        when: windowShown

        function makeReview() {
            const holder = createTemporaryObject(reviewComponent, root)
            verify(holder)
            return holder
        }
        function compareScreen(holder) {
            const loader = findChild(holder.screen, "compareLoader")
            verify(loader.item)
            return loader.item
        }
        function spy(target, signalName) {
            return createTemporaryObject(spyComponent, root, {"target": target, "signalName": signalName})
        }
        function button(chrome, action) {
            return findChild(chrome, action + "Button")
        }

        // ---- The rating plate ----

        function test_plateTakesTheFirstLayoutThatFits() {
            const chrome = createTemporaryObject(chromeComponent, root)
            verify(chrome)
            compare(chrome.variant, 0)
            const titled = chrome.naturalWidth(0)
            const compact = chrome.naturalWidth(1)
            const symbols = chrome.naturalWidth(2)
            verify(compact < titled && symbols < compact)

            chrome.width = compact + 2 * chrome.horizontalMargin
            compare(chrome.variant, 1)
            chrome.width = compact + 2 * chrome.horizontalMargin - 1
            compare(chrome.variant, 2)
            chrome.width = 40
            compare(chrome.variant, 2)
            verify(!findChild(button(chrome, "keep"), "title").visible)
            // Wider again: back the same way.
            chrome.width = compact + 2 * chrome.horizontalMargin
            compare(chrome.variant, 1)
            chrome.width = titled + 2 * chrome.horizontalMargin
            compare(chrome.variant, 0)
            verify(findChild(button(chrome, "keep"), "title").visible)
            // The plate is as wide as its layout wants.
            const plate = findChild(chrome, "plate")
            fuzzyCompare(plate.width, titled, 1)
        }

        function test_plateSelectsTheButtonOfTheRating() {
            const chrome = createTemporaryObject(chromeComponent, root)
            const cases = [
                {"rating": undefined, "selected": []},
                {"rating": Rating.Keep, "selected": ["keep"]},
                {"rating": Rating.Favorite, "selected": ["favorite"]},
                {"rating": Rating.Reject, "selected": ["reject"]},
                {"rating": 7, "selected": []},
                {"rating": -3, "selected": []}
            ]
            for (const test of cases) {
                chrome.currentRating = test.rating
                for (const action of ["favorite", "keep", "reject"]) {
                    const b = button(chrome, action)
                    compare(b.selected, test.selected.indexOf(action) >= 0, action + " at " + test.rating)
                    compare(b.Accessible.checked, b.selected)
                }
            }
            compare(button(chrome, "favorite").Accessible.name, "Favorite")
            compare(button(chrome, "reject").ToolTip.text, "Stage for Rejected commit (delete or album) · Key 1")
            compare(button(chrome, "keep").Accessible.description, "Keeps the photo in the library")
            compare(findChild(chrome, "plate").Accessible.name, "Rate photo")
        }

        function test_aClearPlateStillReportsEachClickOnce() {
            const chrome = createTemporaryObject(chromeComponent, root)
            chrome.plateOpacity = 0
            chrome.currentRating = Rating.Keep
            compare(findChild(chrome, "plateMaterial").opacity, 0)
            const reject = button(chrome, "reject")
            compare(reject.opacity, 1)
            const triggered = spy(chrome, "triggered")
            mouseClick(reject)
            compare(triggered.count, 1)
            compare(triggered.signalArguments[0][0], "reject")
            compare(triggered.signalArguments[0][1], Rating.Reject)
            // The plate does not select by itself.
            compare(reject.selected, false)
            compare(button(chrome, "keep").selected, true)
        }

        // ---- Keys ----

        function test_oneRejectsTheFocusedPhotoAndIsConsumed() {
            const holder = makeReview()
            const cmp = holder.rig.review.compare
            const first = cmp.model.rail.focusedMember
            const host = findChild(compareScreen(holder), "inputHost")
            const raised = spy(host, "commandRaised")
            holder.keySink.forceActiveFocus()
            keyClick(Qt.Key_1)
            compare(raised.count, 1)
            compare(raised.signalArguments[0][0], StackCompareKeyCommand.Reject)
            compare(holder.rig.rejected(), [first])
            compare(holder.keySink.presses, 0)
            // Keys that are no command pass on.
            keyClick(Qt.Key_Q)
            compare(holder.keySink.presses, 1)
        }

        function test_aFocusedTextFieldKeepsItsKeys() {
            const holder = makeReview()
            holder.field.forceActiveFocus()
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_X)
            compare(holder.field.text, "1x")
            compare(holder.rig.rejected(), [])
        }

        function test_anOpenMenuKeepsItsKeys() {
            const holder = makeReview()
            const screen = compareScreen(holder)
            const menu = findChild(screen, "moreActionsMenu")
            mouseClick(findChild(screen, "moreActions"))
            tryCompare(menu, "opened", true)
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_Down)
            compare(holder.rig.rejected(), [])
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
            // Closed again, the keys rate.
            keyClick(Qt.Key_2)
            compare(holder.rig.kept().length, 1)
        }

        function test_theDestinationSheetKeepsItsKeys() {
            const holder = makeReview()
            const cmp = holder.rig.review.compare
            holder.rig.foldersConfigured = false
            keyClick(Qt.Key_1)
            // The sheet waits until the rating keys rest.
            compare(cmp.prompt.destinationSetupShown, false)
            holder.rig.advanceClock(700)
            compare(cmp.prompt.destinationSetupShown, true)
            const sheet = findChild(compareScreen(holder), "destinationSheet")
            tryCompare(sheet.setupView, "opened", true)
            const rejected = holder.rig.rejected()
            keyClick(Qt.Key_2)
            keyClick(Qt.Key_3)
            compare(holder.rig.kept(), [])
            compare(holder.rig.rejected(), rejected)
        }

        function test_oneCtrlZUndoesOneRating() {
            const holder = makeReview()
            const cmp = holder.rig.review.compare
            const photos = holder.rig.photos
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_2)
            compare(holder.rig.rejected(), [photos[0]])
            compare(holder.rig.kept(), [photos[1]])
            keyClick(Qt.Key_Z, Qt.ControlModifier)
            compare(holder.rig.kept(), [])
            compare(holder.rig.rejected(), [photos[0]])
            compare(cmp.undoStack.canUndo, true)
        }

        function test_escapeGoesToTheGridThenAsksToClose() {
            const holder = makeReview()
            const cmp = holder.rig.review.compare
            const dismissed = spy(holder.screen, "dismissRequested")
            cmp.model.centerMode = "flip"
            keyClick(Qt.Key_Escape)
            compare(cmp.model.centerMode, "grid")
            compare(dismissed.count, 0)
            keyClick(Qt.Key_Escape)
            compare(dismissed.count, 1)
        }

        function test_escapeClosesTheRankCoachFirst() {
            const holder = makeReview()
            const cmp = holder.rig.review.compare
            const dismissed = spy(holder.screen, "dismissRequested")
            holder.rig.finishHelpExplainer()
            cmp.screen.refreshHelpState()
            const coach = findChild(holder.screen, "rankCoach")
            verify(coach)
            tryVerify(() => coach.visible)
            cmp.model.centerMode = "flip"

            keyClick(Qt.Key_Escape)
            tryVerify(() => !coach.visible)
            compare(cmp.screen.showRankCoach, false)
            compare(cmp.model.centerMode, "flip")
            compare(dismissed.count, 0)

            // Then Escape goes on as before: to the grid, then away.
            keyClick(Qt.Key_Escape)
            compare(cmp.model.centerMode, "grid")
            keyClick(Qt.Key_Escape)
            compare(dismissed.count, 1)
        }

        // ---- Trackpad scrolling ----

        function test_aScrollGestureRaisesOneCommandInsideTheHostOnly() {
            const holder = makeReview()
            const cmp = holder.rig.review.compare
            cmp.model.centerMode = "flip"
            const screen = compareScreen(holder)
            const host = findChild(screen, "inputHost")
            const raised = spy(host, "commandRaised")
            const cx = host.width / 2
            const cy = host.height / 2

            // Begin, then 3 × 10 points to the left: one step back.
            holder.rig.sendWheel(host, cx, cy, 0, 0, Qt.ScrollBegin)
            for (let i = 0; i < 3; ++i)
                holder.rig.sendWheel(host, cx, cy, -10, 0, Qt.ScrollUpdate)
            compare(raised.count, 1)
            compare(raised.signalArguments[0][0], StackCompareKeyCommand.SwipePrevious)
            // The fingers stay down: however far it goes, nothing more.
            for (let i = 0; i < 10; ++i)
                holder.rig.sendWheel(host, cx, cy, -10, 0, Qt.ScrollUpdate)
            compare(raised.count, 1)
            holder.rig.sendWheel(host, cx, cy, 0, 0, Qt.ScrollEnd)

            // A new gesture, 23 points down: nothing; 24: one rating.
            holder.rig.sendWheel(host, cx, cy, 0, 0, Qt.ScrollBegin)
            holder.rig.sendWheel(host, cx, cy, 0, -23, Qt.ScrollUpdate)
            compare(raised.count, 1)
            holder.rig.sendWheel(host, cx, cy, 0, -1, Qt.ScrollUpdate)
            compare(raised.count, 2)
            holder.rig.sendWheel(host, cx, cy, 0, 0, Qt.ScrollEnd)

            // Over the header, outside the host: nothing.
            const header = findChild(screen, "header")
            holder.rig.sendWheel(header, 20, header.height / 2, 0, 0, Qt.ScrollBegin)
            for (let i = 0; i < 5; ++i)
                holder.rig.sendWheel(header, 20, header.height / 2, -10, 0, Qt.ScrollUpdate)
            compare(raised.count, 2)

            // A zoomed photo swipes no more; a mouse wheel never does.
            cmp.model.zoom.scale = 1.06
            holder.rig.sendWheel(host, cx, cy, 0, 0, Qt.ScrollBegin)
            for (let i = 0; i < 5; ++i)
                holder.rig.sendWheel(host, cx, cy, -10, 0, Qt.ScrollUpdate)
            compare(raised.count, 2)
        }

        function test_nativeSwipesStepOrRateInsideTheHost() {
            const holder = makeReview()
            const cmp = holder.rig.review.compare
            const screen = compareScreen(holder)
            const host = findChild(screen, "inputHost")
            const raised = spy(host, "commandRaised")
            const cx = host.width / 2
            const cy = host.height / 2

            // The grid: sideways moves on, up and down rate nothing.
            holder.rig.sendSwipe(host, cx, cy, 180)
            holder.rig.sendSwipe(host, cx, cy, 0)
            holder.rig.sendSwipe(host, cx, cy, 270)
            compare(raised.count, 2)
            compare(raised.signalArguments[0][0], StackCompareKeyCommand.SwipePrevious)
            compare(raised.signalArguments[1][0], StackCompareKeyCommand.SwipeNext)

            // One photo at a time a swipe down rejects.
            cmp.model.centerMode = "flip"
            const first = cmp.model.rail.focusedMember
            holder.rig.sendSwipe(host, cx, cy, 270)
            compare(raised.count, 3)
            compare(raised.signalArguments[2][0], StackCompareKeyCommand.Reject)
            compare(holder.rig.rejected(), [first])

            // Over the header nothing.
            const header = findChild(screen, "header")
            holder.rig.sendSwipe(header, 20, header.height / 2, 180)
            compare(raised.count, 3)
        }

        // ---- Controls ----

        function test_controlsFollowTheModeAndThePhoto() {
            const holder = makeReview()
            const cmp = holder.rig.review.compare
            const screen = compareScreen(holder)
            const toggle = findChild(screen, "gridToggle")
            compare(cmp.model.centerMode, "grid")
            compare(toggle.visible, true)
            compare(toggle.symbol, "square.grid.2x2")
            compare(toggle.help, "Show one photo at a time")
            compare(toggle.Accessible.name, "Single photo view")
            mouseClick(toggle)
            compare(cmp.model.centerMode, "flip")
            compare(toggle.symbol, "rectangle")
            compare(toggle.help, "Show all photos in a grid")
            compare(toggle.Accessible.name, "Grid view")

            // A folder photo: reveal it, nothing to edit (the details part
            // acts on the click; its own tests follow it to the file manager).
            const chips = findChild(screen, "photoDetailChips")
            verify(chips.visible)
            const reveal = findChild(chips, "revealButton")
            compare(reveal.visible, true)
            compare(reveal.text, "Show in File Manager")
            compare(findChild(chips, "editButton").visible, false)

            // One photo at a time the plate stands under the photo.
            verify(findChild(screen, "ratingBar").visible)
            // The photo's rating badge stands clear of the chips above it.
            const overlay = findChild(screen, "topOverlay")
            const badge = findChild(findChild(screen, "focusedPane"), "badge")
            verify(badge.mapToItem(overlay, 0, 0).y >= overlay.height)
            const gridButton = findChild(screen, "gridButton")
            compare(gridButton.Accessible.name, "Duplicate Stack · 3 photos")
            compare(gridButton.Accessible.description, "Shows all photos in a grid")
            mouseClick(gridButton)
            compare(cmp.model.centerMode, "grid")
            compare(findChild(screen, "ratingBar").visible, false)
            // The grid's plate is the centre area's, made as the screen's.
            const gridPlate = findChild(screen, "gridPlate")
            verify(gridPlate.item)
            compare(gridPlate.item.material, "#1f1f21")
            compare(findChild(screen, "navigationButtons").visible, cmp.screen.navigationArrowsShown)
            // In the grid it only shows where the photo stands.
            mouseClick(gridButton)
            compare(cmp.model.centerMode, "grid")
        }

        function test_thePillShowsTheStatusAndTakesNoClicks() {
            const holder = makeReview()
            const cmp = holder.rig.review.compare
            const pill = findChild(compareScreen(holder), "statusPill")
            compare(pill.visible, false)
            cmp.rateFocusedPhoto(Rating.Keep, Qt.size(0, 0))
            keyClick(Qt.Key_Z, Qt.ControlModifier)
            compare(pill.visible, true)
            compare(findChild(pill, "statusText").text, "Undone")
            compare(pill.enabled, false)
        }

        // The photo the keys act on is ringed in the theme's colour; the
        // recommended photo keeps a star of its own beside that ring.
        function test_theFocusRingAndTheRecommendedMarkShowTogether() {
            const holder = makeReview()
            const cmp = holder.rig.review.compare
            const screen = compareScreen(holder)
            const best = cmp.center.bestPickURI
            compare(cmp.model.rail.focusedMember, best)
            const inputHost = findChild(screen, "inputHost")
            tryCompare(inputHost, "hasKeys", true)

            // The grid: the focused tile's accent outline and the star.
            compare(cmp.model.centerMode, "grid")
            const grid = findChild(screen, "photoGrid")
            tryVerify(() => grid.count === 3)
            waitForRendering(grid)
            let stars = 0
            let focusedWithStar = false
            const cells = grid.contentItem.children
            for (let i = 0; i < cells.length; ++i) {
                const tile = findChild(cells[i], "tile")
                if (!tile)
                    continue
                const star = findChild(tile, "recommendedBadge")
                if (star.visible) {
                    ++stars
                    focusedWithStar = tile.focusedTile && findChild(tile, "tileBorder").visible
                }
            }
            compare(stars, 1)
            verify(focusedWithStar, "the focus outline and the star are on the same tile")

            // One photo at a time: the ring round the picture and the
            // "Recommended" chip while the recommended photo shows.
            cmp.commands.setCenterMode("flip")
            const ring = findChild(screen, "photoFocusRing")
            const chip = findChild(screen, "recommendedChip")
            tryVerify(() => ring.visible, 5000, "no ring round the photo")
            compare(ring.border.color, Theme.focusRing)
            verify(chip.visible)
            const stage = findChild(screen, "photoStage")
            verify(ring.width > 0 && ring.width <= stage.width)

            keyClick(Qt.Key_Right)
            verify(cmp.model.rail.focusedMember !== best)
            verify(!chip.visible, "another photo is not the recommended one")
            tryVerify(() => ring.visible, 5000, "no ring once the next picture shows")

            // The keys go to a text field: no ring.
            holder.field.forceActiveFocus()
            tryCompare(inputHost, "hasKeys", false)
            verify(!ring.visible)
        }

        function test_thePillStandsClearOfTheChipsAbove() {
            const holder = makeReview()
            const screen = compareScreen(holder)
            const cmp = holder.rig.review.compare
            const pill = findChild(screen, "statusPill")
            const overlay = findChild(screen, "topOverlay")
            for (const shown of [false, true]) {
                if (cmp.details.metadataVisible !== shown)
                    cmp.details.toggleMetadata()
                cmp.commands.zoomToSubject()
                compare(pill.visible, true)
                compare(findChild(pill, "statusText").text, "No face or subject regions yet")
                const pillTop = pill.mapToItem(screen, 0, 0).y
                const overlayBottom = overlay.mapToItem(screen, 0, overlay.height).y
                verify(pillTop >= overlayBottom, "the pill stands under the chips: " + pillTop + " < " + overlayBottom)
            }
        }

        function test_aOnePhotoStackHasNoGridControls() {
            const holder = createTemporaryObject(singleComponent, root)
            verify(holder)
            const screen = compareScreen(holder)
            const cmp = holder.screen.controller.compare
            compare(cmp.model.centerMode, "flip")
            compare(findChild(screen, "gridToggle").visible, false)
            compare(findChild(screen, "gridButton").visible, false)
            compare(cmp.screen.title, "Photo")
            const dismissed = spy(holder.screen, "dismissRequested")
            keyClick(Qt.Key_Escape)
            compare(dismissed.count, 1)
        }

        function test_theHeaderCarriesTitleAndSummary() {
            const holder = makeReview()
            const cmp = holder.rig.review.compare
            const screen = compareScreen(holder)
            compare(findChild(screen, "title").text, "Duplicate Stack")
            compare(findChild(screen, "subtitle").text, cmp.model.decisionSummaryText)
            compare(screen.windowTitle, "Duplicate Stack")
        }
    }
}
