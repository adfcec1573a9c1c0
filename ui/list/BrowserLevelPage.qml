import QtQuick
import QtQuick.Controls
import Pelloquintar.List

// The drill-down list from its root level: a stack of views that mirrors
// the chain of levels (each level's pushed child level, and at the end a
// pushed stack's review screen). Opening a group pushes its level's view; leaving
// a level, by its Back button or Escape, pops back to its parent, whose
// row opened last is selected and centred.
//
//     BrowserLevelPage { level: rootLevel; railsHost: railsHostComponent }
Item {
    id: page

    required property BrowserLevelModel level
    // Handed to every level view: a Component of the rails host around the
    // list screen (its `level` is set), or null. By default each level's
    // rails (LevelRailsHost).
    property Component railsHost: Component { LevelRailsHost {} }
    property string emptyMessage: qsTr("Nothing in this selection.")
    // What the application hands every level view: its statistics and
    // settings screens (Components of a Popup or Dialog) and the list's
    // refresh actions (a LevelRefresh); null when it has none.
    property Component statsScreen: null
    property Component settingsScreen: null
    property LevelRefresh refresh: null
    // The root level's title ("Library", or "Folder" for a folder's photos).
    property string rootTitle: qsTr("Library")

    readonly property alias stack: stack
    readonly property Item currentView: stack.currentItem
    property Item shownTop: null
    // A review closed on a continuation group's stack: the group's level,
    // once pushed, selects that stack's row.
    property var continuation: null
    // The level view being made and its level, or null: {level, incubator}.
    property var making: null
    // The list's keys typed while a level view is being made, as commands
    // (BrowserKeyCommand), in order: the view takes them once it shows.
    property var heldCommands: []

    // The views the chain of levels asks for, root first.
    function wantedChain(): var {
        const chain = []
        let current = page.level
        while (current) {
            chain.push({"level": current})
            if (!current.activation.isPushed)
                break
            if (current.activation.childLevel) {
                current = current.activation.childLevel
                continue
            }
            if (current.activation.reviewHandOff)
                chain.push({"handOff": current.activation.reviewHandOff, "owner": current})
            break
        }
        return chain
    }

    function shows(item: Item, wanted: var): bool {
        if (!item)
            return false
        if (wanted.level !== undefined)
            return (item as Object).level === wanted.level && (item as Object).handOff === undefined
        return (item as Object).handOff === wanted.handOff
    }

    // Called at once on every change of the chain: a review the chain no
    // longer holds lets go of its controller now, before the hand-off goes;
    // the stack pops it on the next turn.
    function releaseStale() {
        const chain = wantedChain()
        for (let i = 0; i < stack.depth; ++i) {
            const item = stack.get(i, StackView.DontLoad)
            if (item && item.release && !(i < chain.length && shows(item, chain[i])))
                item.release()
        }
    }

    function noteContinuation(lister: BrowserLevelModel, groupId: string, stackId: string) {
        page.continuation = {"lister": lister, "groupId": groupId, "stackId": stackId}
    }

    // The stack row a new level view selects first, when it is the level of
    // the continuation group a review was closed on.
    function initialSelectionFor(level: BrowserLevelModel): string {
        const wanted = page.continuation
        if (!wanted || !level || level.parentLevel !== wanted.lister || level.pathKey !== wanted.groupId)
            return ""
        page.continuation = null
        return wanted.stackId
    }

    // Pops the views the chain no longer has and pushes the new ones. A
    // level's view is made a piece at a time between frames and pushed once
    // complete; the levels after it wait for it.
    function sync() {
        const chain = wantedChain()
        let keep = 0
        while (keep < stack.depth && keep < chain.length && shows(stack.get(keep, StackView.ForceLoad), chain[keep]))
            ++keep
        if (keep === 0)
            stack.clear(StackView.Immediate)
        else if (keep < stack.depth)
            stack.pop(stack.get(keep - 1), StackView.Immediate)
        let waiting = null
        for (let i = keep; i < chain.length; ++i) {
            const wanted = chain[i]
            let item = null
            if (wanted.level !== undefined) {
                item = page.madeView(wanted.level)
                if (!item) {
                    waiting = wanted.level
                    break
                }
                stack.push(item, StackView.Immediate)
                page.handDown(item)
            } else {
                item = stack.push(reviewView, {"handOff": wanted.handOff, "owner": wanted.owner}, StackView.Immediate)
                if (item)
                    item.continuationOpened.connect(page.noteContinuation)
            }
            if (item && item.navigationChanged) {
                item.navigationChanged.connect(page.releaseStale)
                item.navigationChanged.connect(page.scheduleSync)
            }
        }
        if (page.making && page.making.level !== waiting)
            page.dropMaking()
        const top = stack.currentItem
        if (top !== page.shownTop) {
            page.shownTop = top
            if (top && top.appeared)
                top.appeared()
        }
        if (!page.making)
            page.replayHeldKeys()
    }

    // The view of the level once it is made, taken over by the caller; null
    // while it is being made (its making is started here the first time).
    function madeView(level: BrowserLevelModel): Item {
        const making = page.making
        if (making && making.level === level) {
            if (making.incubator.status !== Component.Ready)
                return null
            page.making = null
            return making.incubator.object as Item
        }
        const incubator = levelView.incubateObject(nursery, {
            "level": level, "railsHost": page.railsHost, "emptyMessage": page.emptyMessage,
            "initialSelectionId": page.initialSelectionFor(level)
        }, Qt.Asynchronous)
        if (incubator.status === Component.Ready)
            return incubator.object as Item
        const started = {"level": level, "incubator": incubator}
        page.making = started
        incubator.onStatusChanged = status => {
            // The page went first: the view goes with the holder it is in.
            if (!page)
                return
            if (status === Component.Error && page.making === started)
                page.making = null
            if (status !== Component.Ready)
                return
            // A view the chain no longer asks for goes at once.
            if (page.making !== started)
                incubator.object.destroy()
            else
                page.scheduleSync()
        }
        return null
    }

    // Forgets the view being made; it goes once complete.
    function dropMaking() {
        const incubator = page.making.incubator
        page.making = null
        if (incubator.status === Component.Ready)
            incubator.object.destroy()
    }

    // The held keys, in order, to the list on top; a key that opens or
    // leaves a level keeps those after it for the view that comes next.
    function replayHeldKeys() {
        while (page.heldCommands.length > 0) {
            const view = stack.currentItem
            if (!view || !(view as Object).pane || (view as Object).handOff !== undefined) {
                page.heldCommands = []
                return
            }
            const command = page.heldCommands.shift()
            const level = (view as Object).level
            view.pane.perform(command)
            if (!level || level.activation.isPushed || page.levelChainChanged(view))
                return
        }
    }

    // Whether the view is no longer the chain's last level (Escape left it).
    function levelChainChanged(view: Item): bool {
        const chain = wantedChain()
        return chain.length !== stack.depth || !shows(view, chain[chain.length - 1])
    }

    // The application's screens and refresh, kept bound, for a view that
    // takes them.
    function handDown(view: Item) {
        if (!view)
            return
        for (const name of ["statsScreen", "settingsScreen", "refresh", "rootTitle"]) {
            if (name in view)
                view[name] = Qt.binding(() => page[name])
        }
    }

    // After the change that asked for it has run to its end.
    function scheduleSync() {
        syncTimer.restart()
    }

    Timer {
        id: syncTimer
        interval: 0
        onTriggered: page.sync()
    }

    onLevelChanged: {
        releaseStale()
        scheduleSync()
    }
    // Not while this page is being made: a Loader still making it would
    // make the first view inside its own completion.
    Component.onCompleted: scheduleSync()

    StackView {
        id: stack
        objectName: "levelStack"
        anchors.fill: parent
    }

    // Where a level view is made, out of sight; the stack takes it from
    // here and gives it back when it leaves.
    Item {
        id: nursery
        anchors.fill: stack
        visible: false
    }

    // While the views are about to change, or a level view is being made,
    // the list's keys wait here; the list that takes them decides what
    // Escape does.
    BrowserKeyHost {
        objectName: "heldKeys"
        visible: page.making !== null || syncTimer.running
        canGoBack: true
        onCommand: command => page.heldCommands.push(command)
    }

    Component {
        id: levelView
        BrowserLevelView {
            // Sized as the stack while it is made, so that its list makes the
            // rows it shows then; implicitly, so that the stack still sizes
            // it once pushed.
            implicitWidth: parent ? parent.width : 0
            implicitHeight: parent ? parent.height : 0
            StackView.onRemoved: destroy()
        }
    }

    Component {
        id: reviewView
        StackReviewPage {}
    }
}
