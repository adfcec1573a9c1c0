import QtQuick
import QtTest
import Pelloquintar.Common
import Pelloquintar.Review
import Pelloquintar.ReviewTestRig

// The review screen over a session: the decision rails stand around the
// compare screen's content, dark, and carry the stack's live decisions
// and its commit.
Item {
    id: root
    width: 900
    height: 700

    Component {
        id: reviewComponent

        Item {
            property alias rig: theRig
            property alias screen: theScreen
            property alias keySink: theKeySink

            anchors.fill: parent

            ReviewTestRig {
                id: theRig
            }
            StackReviewScreen {
                id: theScreen
                anchors.fill: parent
                controller: theRig.railsReview()
            }
            // An ordinary focused item: the screen takes the keys it passes.
            Item {
                id: theKeySink
            }
        }
    }

    Component {
        id: plainComponent

        Item {
            property alias screen: theScreen

            anchors.fill: parent

            ReviewTestRig {
                id: theRig
            }
            StackReviewScreen {
                id: theScreen
                anchors.fill: parent
                controller: theRig.review
            }
        }
    }

    TestCase {
        name: "ReviewRails"
        when: windowShown

        function test_railsStandAroundTheContent() {
            const holder = createTemporaryObject(reviewComponent, root)
            verify(holder)
            const cmp = holder.screen.controller.compare
            verify(cmp)
            verify(cmp.rails)
            const kept = findChild(holder.screen, "keptRail")
            const rejected = findChild(holder.screen, "rejectedRail")
            const content = findChild(holder.screen, "content")
            const header = findChild(holder.screen, "header")
            verify(kept && rejected && content && header)
            verify(kept.visible && rejected.visible)
            // Always dark, whatever the window is.
            compare(kept.dark, true)
            compare(rejected.dark, true)
            compare(rejected.isStackRankRail, true)

            // Header, Kept rail, content, Rejected rail, top to bottom.
            const keptTop = kept.mapToItem(holder.screen, 0, 0).y
            const contentTop = content.mapToItem(holder.screen, 0, 0).y
            const rejectedTop = rejected.mapToItem(holder.screen, 0, 0).y
            compare(keptTop, header.height)
            compare(contentTop, keptTop + kept.height)
            compare(rejectedTop, contentTop + content.height)
            compare(rejectedTop + rejected.height, holder.screen.height)
            verify(content.height > 200)
        }

        function test_railsFollowTheStacksDecisionsAndCommit() {
            const holder = createTemporaryObject(reviewComponent, root)
            const cmp = holder.screen.controller.compare
            const rails = cmp.rails
            const rejected = findChild(holder.screen, "rejectedRail")
            compare(rails.rejectedAssets.count, 0)

            // A grid rating shows on the rail at once.
            const first = cmp.model.rail.focusedMember
            cmp.rateFocusedPhoto(Rating.Reject, Qt.size(0, 0))
            compare(rails.rejectedAssets.count, 1)
            compare(cmp.model.rejectedOrdered, [first])

            const commitButton = findChild(rejected, "commitButton")
            verify(commitButton)
            tryCompare(commitButton, "visible", true)
            mouseClick(commitButton)
            const confirm = findChild(holder.screen, "commitConfirm")
            verify(confirm)
            tryCompare(confirm, "opened", true)
            compare(rails.commitFlow.commitConfirmTitle, "Move 1 photo to Trash?")
            compare(rails.commitFlow.commitButtonTitle, "Move to Trash")
            compare(rails.isBusy, true)

            const commitNow = findChild(confirm, "confirmCommit")
            verify(commitNow)
            mouseClick(commitNow)
            tryCompare(rails.commitFlow, "showCommitSummary", true, 10000)
            // The committed photo has left the stack and the rail.
            compare(rails.rejectedAssets.count, 0)
            compare(cmp.model.members.indexOf(first), -1)
            rails.commitFlow.showCommitSummary = false
            compare(rails.isBusy, false)
        }

        // The screen's own destination sheet keeps the rails' commit coach away.
        function test_theScreensSetupSheetSuppressesTheCommitCoach() {
            const holder = createTemporaryObject(reviewComponent, root)
            const cmp = holder.screen.controller.compare
            const rejected = findChild(holder.screen, "rejectedRail")
            compare(rejected.suppressCommitCoach, false)
            holder.rig.setRailsFoldersConfigured(false)
            cmp.rateFocusedPhoto(Rating.Reject, Qt.size(0, 0))
            compare(cmp.prompt.destinationSetupShown, true)
            compare(rejected.suppressCommitCoach, true)
            cmp.prompt.destinationSetupCancelled()
            compare(rejected.suppressCommitCoach, false)
        }

        // Return accepts the stack's recommendation: while the decisions
        // are not all known it rejects nothing and the screen says why;
        // once the user has seen the problem it goes ahead.
        function test_returnRejectsNothingWhileTheDecisionsAreIncomplete() {
            const holder = createTemporaryObject(reviewComponent, root)
            const cmp = holder.screen.controller.compare
            const rails = cmp.rails
            const pill = findChild(holder.screen, "statusPill")
            verify(pill)
            holder.rig.holdRailsDecisions()
            cmp.rateFocusedPhoto(Rating.Keep, Qt.size(0, 0))
            compare(cmp.model.rail.railMembers.length, 2)

            holder.keySink.forceActiveFocus()
            // In the grid Return opens the focused photo; then it finishes.
            if (cmp.model.centerMode === "grid") {
                keyClick(Qt.Key_Return)
                compare(cmp.model.centerMode, "flip")
            }
            keyClick(Qt.Key_Return)
            compare(rails.rejectedAssets.count, 0)
            compare(cmp.model.rail.railMembers.length, 2)
            compare(pill.visible, true)
            compare(findChild(pill, "statusText").text, "Nothing rejected · Some review decisions were kept aside")

            holder.rig.seeRailsDecisionProblems()
            keyClick(Qt.Key_Return)
            tryCompare(rails.rejectedAssets, "count", 2)
        }

        function test_noSessionNoRails() {
            const holder = createTemporaryObject(plainComponent, root)
            verify(holder)
            compare(holder.screen.controller.compare.rails, null)
            compare(findChild(holder.screen, "keptRail"), null)
            const content = findChild(holder.screen, "content")
            const header = findChild(holder.screen, "header")
            compare(content.mapToItem(holder.screen, 0, 0).y, header.height)
            compare(content.height, holder.screen.height - header.height)
        }
    }
}
