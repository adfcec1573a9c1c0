// What a decision rails host stands on: the kept and rejected photos of
// one scope, the undo of single decisions, and the commit of the rejected
// photos from the choice of destinations through the confirmation to the
// summary. ScopedDecisionRailsHost (QML) lays the rails and sheets out over
// it; every state a test needs lives here.
//
// A screen makes one per host and feeds it:
//   - the list levels: setScopeAssets(pool) and setOnCommitted(reload); the
//     rails then show the decision store's photos of that scope and undo
//     goes to the store;
//   - the review screen: the stack's members as scope, the live lists and
//     ratings of its model (setLiveRejected/Kept/KeptRatings), its own undo
//     (setOnUndo/setOnUndoKeep) and dark rails.
//
// The commit flow: beginCommit() asks for a destination for each source of
// the rejected photos that has none, one setup sheet after the other, then
// raises the confirmation in a later turn of the event loop; commit() hands
// the list as it is at that moment to the session and, when the session
// answers with a result, shows the summary. A failed commit leaves the
// session's commitError for the window's one error alert.
//
// Threads: main thread only. The commit task holds the session and checks
// after each suspension that the controller still exists.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "decisions/rating.h"
#include "destinations/committexts.h"
#include "sources/contracts/dedupasset.h"
#include "sources/contracts/photoscommitresult.h"
#include "sources/contracts/rejectdestinationrequest.h"
#include "ui/destinations/rejectdestinationsetupcontroller.h"
#include "ui/destinations/rejectdestinationsetupslot.h"
#include "ui/rails/decisionassetlistmodel.h"
#include "ui/rails/rejectdestinationtexts.h"

namespace pq::platform {
class DefaultsStore;
}

namespace pq::session {
class PelloquintSession;
}

namespace pq::stats {
class CleanupStatsStore;
}

namespace pq::decisions {
class ReviewDecisionStore;
}

namespace pq::ui {
class FolderChooser;
}

namespace pq::ui::rails {

struct DecisionRailsServices {
    // The coordinator whose decisions, sources and commit the host uses.
    std::shared_ptr<session::PelloquintSession> session;
    // Where the destinations' choices are stored; required.
    platform::DefaultsStore* defaults = nullptr;
    // What the setup sheet asks folders with; none: the sheet has no content.
    ui::FolderChooser* folderChooser = nullptr;
    // Where the summary finds the bytes the commit freed; none: no sentence.
    pq::stats::CleanupStatsStore* statistics = nullptr;
};

class DecisionRailsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A screen makes it over its session and scope.")

    Q_PROPERTY(pq::ui::rails::DecisionAssetListModel* rejectedAssets READ rejectedAssets CONSTANT FINAL)
    Q_PROPERTY(pq::ui::rails::DecisionAssetListModel* keptAssets READ keptAssets CONSTANT FINAL)
    Q_PROPERTY(pq::ui::rails::RejectDestinationTexts* destinationTexts READ destinationTexts CONSTANT FINAL)
    Q_PROPERTY(QString scopeNoun READ scopeNoun CONSTANT FINAL)
    // The rails are dark whatever the window's appearance.
    Q_PROPERTY(bool darkRails READ darkRails WRITE setDarkRails NOTIFY darkRailsChanged FINAL)
    // The host serves the review screen (it was given live lists).
    Q_PROPERTY(bool isStackRankRail READ isStackRankRail NOTIFY liveListsChanged FINAL)
    Q_PROPERTY(bool isCommitting READ isCommitting NOTIFY isCommittingChanged FINAL)
    // Undo waits while a commit runs: a photo restored meanwhile could still
    // be sent away by a destination already called.
    Q_PROPERTY(bool undoEnabled READ undoEnabled NOTIFY isCommittingChanged FINAL)

    Q_PROPERTY(bool showRejectedSheet READ showRejectedSheet WRITE setShowRejectedSheet NOTIFY showRejectedSheetChanged FINAL)
    Q_PROPERTY(bool showKeptSheet READ showKeptSheet WRITE setShowKeptSheet NOTIFY showKeptSheetChanged FINAL)
    Q_PROPERTY(bool showCommitConfirm READ showCommitConfirm WRITE setShowCommitConfirm NOTIFY showCommitConfirmChanged FINAL)
    Q_PROPERTY(bool showCommitSummary READ showCommitSummary WRITE setShowCommitSummary NOTIFY showCommitSummaryChanged FINAL)
    Q_PROPERTY(bool destinationSetupShown READ destinationSetupShown NOTIFY destSetupChanged FINAL)
    Q_PROPERTY(QString destinationSetupSourceId READ destinationSetupSourceId NOTIFY destSetupChanged FINAL)
    // The setup sheet's step machine; null while no sheet is wanted, or when
    // the source is not in the catalog (or there is no folder chooser): the
    // sheet then has no content.
    Q_PROPERTY(pq::ui::destinations::RejectDestinationSetupController* destinationSetup READ destinationSetup NOTIFY destSetupChanged FINAL)
    Q_PROPERTY(bool blocksCommitCoach READ blocksCommitCoach NOTIFY blocksCommitCoachChanged FINAL)
    // A sheet, a dialog or this host's commit is up: the screen keeps still.
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged FINAL)

    Q_PROPERTY(QString commitConfirmTitle READ commitConfirmTitle NOTIFY commitTextsChanged FINAL)
    Q_PROPERTY(QString commitConfirmMessage READ commitConfirmMessage NOTIFY commitTextsChanged FINAL)
    Q_PROPERTY(QString commitButtonTitle READ commitButtonTitle NOTIFY commitTextsChanged FINAL)
    Q_PROPERTY(bool commitIsDestructive READ commitIsDestructive NOTIFY commitTextsChanged FINAL)
    // The commit coach's body and the commit button's What's-This label,
    // naming where these photos go.
    Q_PROPERTY(QString coachBody READ coachBody NOTIFY commitTextsChanged FINAL)
    Q_PROPERTY(QString commitWhatsThisText READ commitWhatsThisText NOTIFY commitTextsChanged FINAL)
    Q_PROPERTY(QString commitSummaryTitle READ commitSummaryTitle NOTIFY commitSummaryChanged FINAL)
    Q_PROPERTY(QString commitSummaryMessage READ commitSummaryMessage NOTIFY commitSummaryChanged FINAL)

public:
    using AssetAction = std::function<void(const sources::DedupAssetRef&)>;
    using CommittedAction = std::function<QCoro::Task<>()>;
    using RatingMap = std::unordered_map<std::string, decisions::Rating>;

    explicit DecisionRailsController(DecisionRailsServices services, QObject* parent = nullptr);
    ~DecisionRailsController() override;

    // ---- Inputs.
    // The photos of the scope; the store's lists are shown for these only.
    void setScopeAssets(const sources::DedupAssetList& assets);
    void setScopeAssets(std::shared_ptr<const sources::DedupAssetList> assets);
    // Awaited after a successful commit, before the summary shows.
    void setOnCommitted(CommittedAction action) { m_onCommitted = std::move(action); }
    // Given: shown instead of the store's lists, photos outside the scope too.
    void setLiveRejected(std::optional<sources::DedupAssetList> assets);
    void setLiveKept(std::optional<sources::DedupAssetList> assets);
    // Given: the only ratings of the kept photos (the store is not asked).
    void setLiveKeptRatings(std::optional<RatingMap> ratings);
    // Given: undo calls only these; the store and the photo are left alone.
    void setOnUndo(AssetAction action) { m_onUndo = std::move(action); }
    void setOnUndoKeep(AssetAction action) { m_onUndoKeep = std::move(action); }

    // ---- Lists.
    DecisionAssetListModel* rejectedAssets() const { return m_rejected; }
    DecisionAssetListModel* keptAssets() const { return m_kept; }
    RejectDestinationTexts* destinationTexts() const { return m_texts; }
    QString scopeNoun() const { return QStringLiteral("group"); }
    std::optional<decisions::Rating> keptRating(const std::string& uri) const;
    // The destinations of the sources of the rejected photos, by source id.
    pq::destinations::CommitDestinations commitDestinations() const;

    bool darkRails() const { return m_darkRails; }
    void setDarkRails(bool value);
    bool isStackRankRail() const { return m_liveRejected.has_value(); }
    bool isCommitting() const;
    bool undoEnabled() const { return !isCommitting(); }

    Q_INVOKABLE void undoReject(const QString& uri);
    Q_INVOKABLE void undoKeep(const QString& uri);

    // ---- Sheets and dialogs.
    bool showRejectedSheet() const { return m_showRejectedSheet; }
    void setShowRejectedSheet(bool value);
    bool showKeptSheet() const { return m_showKeptSheet; }
    void setShowKeptSheet(bool value);
    bool showCommitConfirm() const { return m_showCommitConfirm; }
    void setShowCommitConfirm(bool value);
    bool showCommitSummary() const { return m_showCommitSummary; }
    void setShowCommitSummary(bool value);
    const std::optional<pq::destinations::RejectDestinationRequest>& destSetup() const { return m_destSetup; }
    bool destinationSetupShown() const { return m_destSetup.has_value(); }
    QString destinationSetupSourceId() const { return m_destSetup ? m_destSetup->id : QString(); }
    ui::destinations::RejectDestinationSetupController* destinationSetup() const { return m_destinationSetup.controller(); }
    bool pendingConfirmAfterSetup() const { return m_pendingConfirmAfterSetup; }
    bool blocksCommitCoach() const { return m_destSetup.has_value() || m_showCommitConfirm; }
    bool isBusy() const;

    // ---- The commit flow.
    // The commit request of the rail and the sheet.
    Q_INVOKABLE void beginCommit();
    Q_INVOKABLE void destinationSaved();
    Q_INVOKABLE void destinationSetupCancelled();
    // The confirmation's "Change destination…".
    Q_INVOKABLE void changeDestination();
    Q_INVOKABLE void showCommitConfirmation() { setShowCommitConfirm(true); }
    // The confirmation's commit button: starts the commit task.
    Q_INVOKABLE void commit();
    // The commit itself, for callers that wait for its end.
    QCoro::Task<> runCommit();

    QString commitConfirmTitle() const;
    QString commitConfirmMessage() const;
    QString commitButtonTitle() const;
    bool commitIsDestructive() const;
    QString coachBody() const;
    QString commitWhatsThisText() const;
    const std::optional<pq::destinations::PhotosCommitResult>& commitSummary() const { return m_commitSummary; }
    QString commitSummaryTitle() const { return m_summaryTitle; }
    QString commitSummaryMessage() const { return m_summaryMessage; }

Q_SIGNALS:
    void darkRailsChanged();
    void liveListsChanged();
    void isCommittingChanged();
    void showRejectedSheetChanged();
    void showKeptSheetChanged();
    void showCommitConfirmChanged();
    void showCommitSummaryChanged();
    void destSetupChanged();
    void blocksCommitCoachChanged();
    void isBusyChanged();
    void commitTextsChanged();
    void commitSummaryChanged();

private:
    decisions::ReviewDecisionStore* store() const;
    pq::destinations::CommitSources catalogSources() const;
    std::optional<pq::destinations::RejectDestinationRequest> firstRequest() const;
    // Where the photos go, for the coach and the What's-This label.
    QString placeName() const;
    pq::destinations::SourceRejectDestinationStore photosStore() const;
    void refreshRejected();
    void refreshKept();
    void setDestSetup(std::optional<pq::destinations::RejectDestinationRequest> request);
    void setCommitRunning(bool value);
    // Sends isBusy/blocksCommitCoach when they differ from what was sent.
    void announceState();

    DecisionRailsServices m_services;
    platform::DefaultsStore& m_defaults;
    DecisionAssetListModel* m_rejected;
    DecisionAssetListModel* m_kept;
    RejectDestinationTexts* m_texts;

    // The scope's photos, which keep alive the uris m_scope views: a
    // library root's 50,000 uris are not copied on every change of scope.
    std::shared_ptr<const sources::DedupAssetList> m_scopeAssets;
    std::unordered_set<std::string_view> m_scope;
    CommittedAction m_onCommitted;
    std::optional<sources::DedupAssetList> m_liveRejected;
    std::optional<sources::DedupAssetList> m_liveKept;
    std::optional<RatingMap> m_liveKeptRatings;
    AssetAction m_onUndo;
    AssetAction m_onUndoKeep;
    bool m_darkRails = false;

    bool m_showRejectedSheet = false;
    bool m_showKeptSheet = false;
    bool m_showCommitConfirm = false;
    bool m_showCommitSummary = false;
    std::optional<pq::destinations::RejectDestinationRequest> m_destSetup;
    ui::destinations::RejectDestinationSetupSlot m_destinationSetup;
    bool m_pendingConfirmAfterSetup = false;
    bool m_commitRunning = false;
    // The confirmation after a setup waits for the next turn.
    bool m_confirmQueued = false;
    std::optional<pq::destinations::PhotosCommitResult> m_commitSummary;
    QString m_summaryTitle;
    QString m_summaryMessage;

    bool m_announcedBusy = false;
    bool m_announcedBlocks = false;
};

} // namespace pq::ui::rails
