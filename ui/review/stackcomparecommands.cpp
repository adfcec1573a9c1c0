#include "ui/review/stackcomparecommands.h"

#include "ui/review/stackcomparecontroller.h"

namespace pq::ui::review {

StackCompareCommands::StackCompareCommands(StackCompareController& controller)
    : QObject(&controller)
    , m_controller(controller)
{
}

void StackCompareCommands::performCommand(StackCompareKeyCommand command)
{
    // A screen that was replaced or closed answers nothing.
    if (m_controller.isRetired())
        return;
    using C = StackCompareKeyCommand;
    if (command < C::PreviousPhoto || command > C::UndoRating) {
        qWarning("StackCompareCommands::performCommand: %d is no command", static_cast<int>(command));
        return;
    }
    switch (command) {
    case C::PreviousPhoto:
        m_controller.stepFocus(-1);
        return;
    case C::NextPhoto:
        m_controller.stepFocus(1);
        return;
    case C::SwipePrevious:
        m_controller.swipeFocus(-1);
        return;
    case C::SwipeNext:
        m_controller.swipeFocus(1);
        return;
    case C::FinishStack:
        // Return opens the grid's focused photo; otherwise it finishes.
        if (m_controller.model().centerMode() == StackCenterMode::grid) {
            if (const sources::DedupAssetRef focused = m_controller.model().rail()->focusedMember()) {
                m_controller.openPhoto(QString::fromStdString(focused->uri()));
                return;
            }
        }
        m_controller.finishStackAndAdvance();
        return;
    case C::Reject:
        rateKey(decisions::Rating::Reject);
        return;
    case C::Keep:
        rateKey(decisions::Rating::Keep);
        return;
    case C::Favorite:
        rateKey(decisions::Rating::Favorite);
        return;
    case C::ClearRating:
        clearRating();
        return;
    case C::GoBack:
        goBack();
        return;
    case C::UndoRating:
        m_controller.undoLastRating();
        return;
    }
}

void StackCompareCommands::rateKey(decisions::Rating rating)
{
    // Keys come faster than the screen's own steps, and every press counts.
    // While a rated photo slides away the next one already shows behind it:
    // the press ends the slide and rates that photo. While the finished
    // stack waits to move on (or its last photo slides away), the press
    // opens the next stack at once and the next screen says that it only
    // moved on. Nothing is rated that the screen did not show. The sheet
    // that asks where rejects go waits until the keys rest; a key for a
    // finished stack meanwhile says that it rated nothing.
    StackComparePrompt& prompt = *m_controller.prompt();
    prompt.ratingKeyPressed();
    const auto waitsForPrompt = [&] {
        if (!m_controller.model().isFinished() || !prompt.waitingForQuiet())
            return false;
        m_controller.model().setStatusMessage(QString::fromUtf8(StackCompareController::ratedNothingBeforePromptText));
        return true;
    };
    if (const std::optional<DecisionSlide>& slide = m_controller.presentation()->decisionSlide()) {
        const std::string slid = slide->asset->uri();
        const sources::DedupAssetRef shown = slide->upcoming;
        m_controller.endDecisionSlide(slid);
        if (!shown) {
            if (m_controller.model().isFinished() && m_controller.autoAdvancePending())
                m_controller.advanceByKey();
            else
                waitsForPrompt();
            return;
        }
        const sources::DedupAssetRef focused = m_controller.model().rail()->focusedMember();
        if (focused && focused->uri() == shown->uri())
            m_controller.rateFocusedPhoto(rating);
        return;
    }
    if (m_controller.model().isFinished() && m_controller.autoAdvancePending()) {
        m_controller.advanceByKey();
        return;
    }
    if (waitsForPrompt())
        return;
    m_controller.rateFocusedPhoto(rating);
}

void StackCompareCommands::clearRating()
{
    // Right after the stack's last rating X means that rating.
    if (m_controller.takeBackFinishingRating())
        return;
    m_controller.cancelAutoAdvance();
    // "Cleared" only when a rating was taken back, in the store first.
    m_controller.clearFocusedRating();
    // Also without a focused photo: the stack's decisions are saved.
    m_controller.persistDecisions();
    m_controller.prompt()->promptForRejectDestinationIfNeeded();
}

void StackCompareCommands::goBack()
{
    ui::HelpState* help = m_controller.screen()->helpState();
    if (help && help->whatsThisModeActive()) {
        // Only the mode ends; a pending auto-advance keeps running.
        help->setWhatsThisModeActive(false);
        return;
    }
    // The card on top goes first, as its "Got it" would.
    if (m_controller.screen()->showRankCoach()) {
        m_controller.screen()->dismissRankCoach();
        return;
    }
    m_controller.cancelAutoAdvance();
    if (m_controller.model().centerMode() == StackCenterMode::flip && m_controller.model().members().size() >= 2) {
        showGrid();
        return;
    }
    Q_EMIT m_controller.dismissRequested();
}

void StackCompareCommands::leave()
{
    if (m_controller.isRetired())
        return;
    m_controller.cancelAutoAdvance();
    Q_EMIT m_controller.dismissRequested();
}

void StackCompareCommands::showGrid()
{
    if (m_controller.model().members().size() < 2)
        return;
    m_controller.model().zoom()->setZoom(1.0, QSizeF(0, 0));
    if (m_controller.model().centerMode() == StackCenterMode::grid)
        return;
    if (!m_controller.presentation()->reduceMotion())
        Q_EMIT m_controller.presentation()->centerModeAnimated();
    m_controller.model().setCenterMode(StackCenterMode::grid);
}

void StackCompareCommands::toggleCenterMode()
{
    if (m_controller.model().centerMode() == StackCenterMode::grid) {
        if (!m_controller.presentation()->reduceMotion())
            Q_EMIT m_controller.presentation()->centerModeAnimated();
        m_controller.model().setCenterMode(StackCenterMode::flip);
        return;
    }
    showGrid();
}

void StackCompareCommands::zoomToSubject()
{
    m_controller.model().zoom()->zoomToSubject();
}

void StackCompareCommands::resetZoom()
{
    m_controller.model().zoom()->resetZoom(!m_controller.presentation()->reduceMotion());
}

void StackCompareCommands::performZoomCommand(CompareZoomCommand command)
{
    if (m_controller.isRetired() || m_controller.presentation()->decisionSlideActive())
        return;
    StackCompareZoom& zoom = *m_controller.model().zoom();
    const bool animated = !m_controller.presentation()->reduceMotion();
    if (command == CompareZoomCommand::ZoomToFit) {
        zoom.fit(animated);
        return;
    }
    if (command == CompareZoomCommand::ZoomOut) {
        zoom.zoomBy(-1);
        return;
    }
    if (!m_controller.model().rail()->focusedMember())
        return;
    if (m_controller.model().centerMode() == StackCenterMode::grid) {
        zoom.resetZoom();
        m_controller.model().setCenterMode(StackCenterMode::flip);
    }
    if (command == CompareZoomCommand::ZoomIn)
        zoom.zoomBy(1);
    else
        zoom.toggleActualSize(std::nullopt);
}

void StackCompareCommands::setCenterMode(const QString& mode)
{
    m_controller.model().setCenterModeRaw(mode);
}

void StackCompareCommands::handlePinchStarted()
{
    if (m_controller.model().centerMode() != StackCenterMode::grid)
        return;
    // No animation: the photo is wanted under the fingers now.
    m_controller.model().setCenterMode(StackCenterMode::flip);
}

void StackCompareCommands::restoreRejectedFromRail(const QString& uri)
{
    restoreFromRail(uri, true);
}

void StackCompareCommands::restoreKeptFromRail(const QString& uri)
{
    restoreFromRail(uri, false);
}

void StackCompareCommands::restoreFromRail(const QString& uri, bool rejected)
{
    const std::string key = uri.toStdString();
    m_controller.cancelAutoAdvance();
    // A later undo must not bring back a rating the user withdrew here.
    m_controller.review().forgetRatings(key);
    m_controller.restoreFromRail(key, rejected);
    m_controller.persistDecisions();
    m_controller.prompt()->promptForRejectDestinationIfNeeded();
}

} // namespace pq::ui::review
