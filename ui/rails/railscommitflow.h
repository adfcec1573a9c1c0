// The commit of a rails host's rejected photos: beginCommit() asks for a
// destination for each source of the rejected photos that has none, one
// setup sheet after the other, then raises the confirmation in a later turn
// of the event loop; commit() hands the list as it is at that moment to the
// session and, when the session answers with a result, shows the summary. A
// failed commit leaves the session's commitError for the window's one error
// alert. It also says the words of the confirmation and the commit coach.
//
// The host's controller makes one over its rejected list and exposes it as
// `commitFlow`; the controller's isBusy includes this flow's dialogs.
//
// Threads: main thread only. The commit task holds the session and checks
// after each suspension that the flow still exists.
#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "destinations/committexts.h"
#include "sources/contracts/photoscommitresult.h"
#include "sources/contracts/rejectdestinationrequest.h"
#include "ui/destinations/rejectdestinationsetupcontroller.h"
#include "ui/destinations/rejectdestinationsetupslot.h"
#include "ui/rails/decisionassetlistmodel.h"
#include "ui/rails/decisionrailsservices.h"

namespace pq::ui::rails {

class RailsCommitFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A rails host's controller makes it.")

    Q_PROPERTY(bool showCommitConfirm READ showCommitConfirm WRITE setShowCommitConfirm NOTIFY showCommitConfirmChanged FINAL)
    Q_PROPERTY(bool showCommitSummary READ showCommitSummary WRITE setShowCommitSummary NOTIFY showCommitSummaryChanged FINAL)
    Q_PROPERTY(bool destinationSetupShown READ destinationSetupShown NOTIFY destSetupChanged FINAL)
    Q_PROPERTY(QString destinationSetupSourceId READ destinationSetupSourceId NOTIFY destSetupChanged FINAL)
    // The setup sheet's step machine; null while no sheet is wanted, or when
    // the source is not in the catalog (or there is no folder chooser): the
    // sheet then has no content.
    Q_PROPERTY(pq::ui::destinations::RejectDestinationSetupController* destinationSetup READ destinationSetup NOTIFY destSetupChanged FINAL)
    Q_PROPERTY(bool blocksCommitCoach READ blocksCommitCoach NOTIFY blocksCommitCoachChanged FINAL)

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
    using CommittedAction = std::function<QCoro::Task<>()>;

    // `rejected` is the host's list of rejected photos; it must outlive the flow.
    RailsCommitFlow(DecisionRailsServices services, DecisionAssetListModel* rejected, QObject* parent = nullptr);
    ~RailsCommitFlow() override;

    // Awaited after a successful commit, before the summary shows.
    void setOnCommitted(CommittedAction action) { m_onCommitted = std::move(action); }
    // The destinations of the sources of the rejected photos, by source id.
    pq::destinations::CommitDestinations commitDestinations() const;

    // ---- Sheets and dialogs.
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
    // A sheet or dialog of the flow is up, or the commit runs.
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
    void showCommitConfirmChanged();
    void showCommitSummaryChanged();
    void destSetupChanged();
    void blocksCommitCoachChanged();
    void isBusyChanged();
    void commitTextsChanged();
    void commitSummaryChanged();
    // The summary is up: the host closes the rejected sheet.
    void committed();

private:
    bool isCommitting() const;
    pq::destinations::CommitSources catalogSources() const;
    std::optional<pq::destinations::RejectDestinationRequest> firstRequest() const;
    // Where the photos go, for the coach and the What's-This label.
    QString placeName() const;
    pq::destinations::SourceRejectDestinationStore photosStore() const;
    void setDestSetup(std::optional<pq::destinations::RejectDestinationRequest> request);
    void setCommitRunning(bool value);
    // Sends isBusy/blocksCommitCoach when they differ from what was sent.
    void announceState();

    DecisionRailsServices m_services;
    platform::DefaultsStore& m_defaults;
    DecisionAssetListModel* m_rejected;
    CommittedAction m_onCommitted;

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
