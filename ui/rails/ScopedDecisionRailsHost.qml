import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelloquintar.Common
import Pelloquintar.Destinations
import Pelloquintar.Rails

// The two decision rails around a screen's own content: the Kept rail on
// top, the content between, the Rejected rail at the bottom, and everything
// the rails open: the Kept and Rejected sheets, the reject-destination
// setup sheet, the commit confirmation and the summary. The controller and
// its commit flow own every state; this only lays out and forwards. A
// failed commit is told by the window's one commit error alert, not here.
//
//     ScopedDecisionRailsHost {
//         controller: level.rails
//         GroupList { anchors.fill: parent }
//     }
Item {
    id: root

    required property DecisionRailsController controller
    // The screen's content, laid out between the rails.
    default property alias content: contentSlot.data
    // The screen's What's-This copy.
    property bool whatsThisActive: false
    // The screen keeps the commit coach hidden (the review screen while its
    // own coach shows).
    property bool suppressCommitCoach: false

    readonly property bool railsDark: (controller?.darkRails ?? false) || Theme.dark
    // The controller's commit flow: the setup sheets, the confirmation and the summary.
    readonly property RailsCommitFlow commitFlow: controller?.commitFlow ?? null
    readonly property alias contentItem: contentSlot

    KeptPhotosRail {
        id: keptRail
        objectName: "keptRail"
        // Its What's-This callout hangs below it, over the content.
        z: root.whatsThisActive ? 2 : 0
        anchors.top: parent.top
        width: parent.width
        assets: root.controller?.keptAssets ?? []
        scopeNoun: root.controller?.scopeNoun ?? ""
        dark: root.railsDark
        undoEnabled: root.controller?.undoEnabled ?? false
        whatsThisActive: root.whatsThisActive
        whatsThisText: root.controller?.keptWhatsThisText ?? ""
        onUndo: uri => root.controller.undoKeep(uri)
        onOpen: root.controller.showKeptSheet = true
    }

    Item {
        id: contentSlot
        anchors.top: keptRail.bottom
        anchors.bottom: rejectedRail.top
        width: parent.width
    }

    RejectedPhotosRail {
        id: rejectedRail
        objectName: "rejectedRail"
        anchors.bottom: parent.bottom
        width: parent.width
        assets: root.controller?.rejectedAssets ?? []
        destinationTexts: root.controller?.destinationTexts ?? null
        isCommitting: root.controller?.isCommitting ?? false
        scopeNoun: root.controller?.scopeNoun ?? ""
        blocksCommitCoach: root.commitFlow?.blocksCommitCoach ?? false
        isStackRankRail: root.controller?.isStackRankRail ?? false
        suppressCommitCoach: root.suppressCommitCoach
        dark: root.railsDark
        undoEnabled: root.controller?.undoEnabled ?? false
        whatsThisActive: root.whatsThisActive
        coachBody: root.commitFlow?.coachBody ?? ""
        commitWhatsThisText: root.commitFlow?.commitWhatsThisText ?? ""
        onUndo: uri => root.controller.undoReject(uri)
        onCommit: root.commitFlow.beginCommit()
        onOpen: root.controller.showRejectedSheet = true
    }

    // qmllint disable unqualified
    LazyPopup {
        id: keptSheetLoader
        wanted: root.controller?.showKeptSheet ?? false
        sourceComponent: Item {
            KeptPhotosSheet {
                id: keptSheet
                objectName: "keptSheet"

                readonly property bool wanted: keptSheetLoader.wanted

                assets: root.controller?.keptAssets ?? []
                scopeNoun: root.controller?.scopeNoun ?? ""
                undoEnabled: root.controller?.undoEnabled ?? false
                onUndo: uri => root.controller.undoKeep(uri)
                onWantedChanged: wanted ? open() : close()
                onClosed: {
                    if (root.controller)
                        root.controller.showKeptSheet = false
                }
            }
        }
    }
    // qmllint enable unqualified

    // qmllint disable unqualified
    LazyPopup {
        id: rejectedSheetLoader
        wanted: root.controller?.showRejectedSheet ?? false
        sourceComponent: Item {
            RejectedPhotosSheet {
                id: rejectedSheet
                objectName: "rejectedSheet"

                readonly property bool wanted: rejectedSheetLoader.wanted

                assets: root.controller?.rejectedAssets ?? []
                destinationTexts: root.controller?.destinationTexts ?? null
                isCommitting: root.controller?.isCommitting ?? false
                undoEnabled: root.controller?.undoEnabled ?? false
                onUndo: uri => root.controller.undoReject(uri)
                onCommit: root.commitFlow.beginCommit()
                onWantedChanged: wanted ? open() : close()
                onClosed: {
                    if (root.controller)
                        root.controller.showRejectedSheet = false
                }
            }
        }
    }
    // qmllint enable unqualified

    // The setup sheet of the requested source, made afresh for each request;
    // its step machine answers the controller directly. The view sits in a
    // holder the loader drops at once, its bindings stopped, when the
    // request ends: the request's controller is deleted right after and the
    // view never reads it again.
    readonly property RejectDestinationSetupView setupView: setupLoader.view


    Loader {
        id: setupLoader
        // The request's controller the loaded view shows, and that view.
        property RejectDestinationSetupController shown: null
        property RejectDestinationSetupView view: null
    }

    // Made by the loader in this document's context; qmllint cannot see
    // that without binding the component, which the Loader of Qt 6.4 then
    // refuses to make.
    // qmllint disable unqualified
    Component {
        id: setupHolderComponent
        Item {
            RejectDestinationSetupView {
                id: view
                controller: setupLoader.shown
                Component.onCompleted: setupLoader.view = view
            }
        }
    }
    // qmllint enable unqualified

    function syncSetupView() {
        const wanted = root.commitFlow ? root.commitFlow.destinationSetup : null
        if (setupLoader.shown === wanted && (wanted === null || setupLoader.item !== null))
            return
        setupLoader.view = null
        setupLoader.sourceComponent = null
        setupLoader.shown = wanted
        if (wanted === null)
            return
        setupLoader.sourceComponent = setupHolderComponent
        if (root.setupView)
            root.setupView.open()
    }

    // Opens what the controller already wants shown; the host calls it when
    // it is made, and a host made before its window calls it once it has one.
    function openWanted() {
        for (const loader of [keptSheetLoader, rejectedSheetLoader, emptySetupSheetLoader, confirmLoader, summaryLoader])
            loader.openIfWanted()
        syncSetupView()
    }

    // The commit flow it connected to by hand, for the disconnection.
    property RailsCommitFlow connected: null

    Component.onCompleted: {
        // Connected by hand: a Connections element made while another view
        // completes crashes Qt 6.4 in the running window.
        connected = commitFlow
        if (connected)
            connected.destSetupChanged.connect(root.syncSetupView)
        openWanted()
    }
    Component.onDestruction: {
        if (connected)
            connected.destSetupChanged.disconnect(root.syncSetupView)
    }

    // The sheets and alerts are made when first wanted (LazyPopup): a
    // level's first frame does without them.

    // A source that cannot be set up here (not in the catalog): a sheet with
    // nothing in it, which Escape or a click outside dismisses.
    // qmllint disable unqualified
    LazyPopup {
        id: emptySetupSheetLoader
        wanted: (root.commitFlow?.destinationSetupShown ?? false) && root.commitFlow.destinationSetup === null
        sourceComponent: Item {
            Dialog {
                id: emptySetupSheet
                objectName: "emptySetupSheet"

                readonly property bool wanted: emptySetupSheetLoader.wanted

                parent: Overlay.overlay
                anchors.centerIn: parent
                width: 320
                height: 160
                modal: true
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                background: AppScreenBackground {
                    border.width: 1
                    border.color: Theme.separator
                }

                onWantedChanged: wanted ? open() : close()
                onClosed: {
                    if (wanted)
                        root.commitFlow.destinationSetupCancelled()
                }
            }
        }
    }
    // qmllint enable unqualified

    // qmllint disable unqualified
    LazyPopup {
        id: confirmLoader
        wanted: root.commitFlow?.showCommitConfirm ?? false
        sourceComponent: Item {
            AlertBox {
                id: confirm
                objectName: "commitConfirm"

                readonly property bool wanted: confirmLoader.wanted

                // Return commits: every destination keeps the photos (the
                // Trash and Recently Deleted give them back), so nothing is
                // lost for good. The red tint still marks a removal.
                defaultButton: confirmCommit

                titleText: root.commitFlow?.commitConfirmTitle ?? ""
                message: root.commitFlow?.commitConfirmMessage ?? ""
                onWantedChanged: wanted ? open() : close()
                onClosed: {
                    if (root.commitFlow)
                        root.commitFlow.showCommitConfirm = false
                }

                Button {
                    id: changeDestination
                    objectName: "changeDestination"
                    Layout.preferredHeight: 28
                    leftPadding: 14
                    rightPadding: 14
                    text: qsTr("Change destination…")
                    onClicked: root.commitFlow.changeDestination()

                    FocusRing {
                        button: changeDestination
                    }
                }

                Button {
                    id: cancelCommit
                    objectName: "cancelCommit"
                    Layout.preferredHeight: 28
                    leftPadding: 14
                    rightPadding: 14
                    text: qsTr("Cancel")
                    onClicked: root.commitFlow.showCommitConfirm = false

                    FocusRing {
                        button: cancelCommit
                    }
                }

                ProminentButton {
                    id: confirmCommit
                    objectName: "confirmCommit"
                    Layout.preferredHeight: 28
                    text: root.commitFlow?.commitButtonTitle ?? ""
                    tint: (root.commitFlow?.commitIsDestructive ?? false) ? Theme.red : Theme.accent
                    onClicked: root.commitFlow.commit()
                }
            }
        }
    }
    // qmllint enable unqualified

    // qmllint disable unqualified
    LazyPopup {
        id: summaryLoader
        wanted: root.commitFlow?.showCommitSummary ?? false
        sourceComponent: Item {
            AlertBox {
                id: summary
                objectName: "commitSummary"

                readonly property bool wanted: summaryLoader.wanted
                defaultButton: summaryOk

                titleText: root.commitFlow?.commitSummaryTitle ?? ""
                message: root.commitFlow?.commitSummaryMessage ?? ""
                onWantedChanged: wanted ? open() : close()
                onClosed: {
                    if (root.commitFlow)
                        root.commitFlow.showCommitSummary = false
                }

                ProminentButton {
                    id: summaryOk
                    objectName: "summaryOk"
                    Layout.preferredHeight: 28
                    Layout.preferredWidth: 72
                    text: qsTr("OK")
                    onClicked: root.commitFlow.showCommitSummary = false
                }
            }
        }
    }
    // qmllint enable unqualified
}
