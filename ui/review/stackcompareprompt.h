// A compare screen's request for a reject destination: asked as soon as a
// rejected photo's source has none, and answered by the setup sheet. While
// it is up the screen's stack does not move on. Rating keys pressed in a
// run are all rated: the sheet, which would take the keys, waits until they
// have stopped for quietBeforePrompt.
//
// Threads: main thread only.
#pragma once

#include <chrono>
#include <optional>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "platform/core/clock.h"
#include "sources/contracts/rejectdestinationrequest.h"
#include "ui/common/delayedaction.h"
#include "ui/destinations/rejectdestinationsetupcontroller.h"
#include "ui/destinations/rejectdestinationsetupslot.h"

namespace pq::ui::review {

class StackCompareController;

class StackComparePrompt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A compare screen's destination prompt is made by its controller.")

    // The reject-destination setup sheet is up for this source.
    Q_PROPERTY(bool destinationSetupShown READ destinationSetupShown NOTIFY destSetupChanged FINAL)
    Q_PROPERTY(QString destinationSetupSourceId READ destinationSetupSourceId NOTIFY destSetupChanged FINAL)
    // The setup sheet's own controller, fresh for each request; null when
    // the source is not in the catalog (or no folder chooser was given): the
    // sheet then has no content.
    Q_PROPERTY(pq::ui::destinations::RejectDestinationSetupController* destinationSetup READ destinationSetup NOTIFY
                   destSetupChanged FINAL)

public:
    // How long the rating keys must rest before the sheet opens.
    static constexpr platform::Duration quietBeforePrompt = std::chrono::milliseconds(700);

    // `controller` owns the prompt.
    explicit StackComparePrompt(StackCompareController& controller);

    const std::optional<pq::destinations::RejectDestinationRequest>& destSetup() const { return m_destSetup; }
    bool destinationSetupShown() const { return m_destSetup.has_value(); }
    QString destinationSetupSourceId() const { return m_destSetup ? m_destSetup->id : QString(); }
    ui::destinations::RejectDestinationSetupController* destinationSetup() const { return m_destinationSetup.controller(); }
    // Opens the setup sheet for the first source of the rejected photos,
    // the photo library first, whose destination is not chosen yet; within
    // quietBeforePrompt of a rating key, once the keys have rested that long.
    Q_INVOKABLE void promptForRejectDestinationIfNeeded();
    // A rating key was pressed (whether it rated or not).
    void ratingKeyPressed();
    // The sheet is wanted and waits for the rating keys to rest.
    bool waitingForQuiet() const { return m_quiet.isPending(); }
    Q_INVOKABLE bool needsRejectDestinationSetup() const;
    Q_INVOKABLE void destinationSetupSaved();
    Q_INVOKABLE void destinationSetupCancelled();

Q_SIGNALS:
    void destSetupChanged();

private:
    void setDestSetup(std::optional<pq::destinations::RejectDestinationRequest> request);

    StackCompareController& m_controller;
    std::optional<pq::destinations::RejectDestinationRequest> m_destSetup;
    std::optional<platform::Instant> m_lastRatingKey;
    ui::DelayedAction m_quiet;
    ui::destinations::RejectDestinationSetupSlot m_destinationSetup;
};

} // namespace pq::ui::review
