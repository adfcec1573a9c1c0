// StackCompareController: the command dispatcher, the grid switch, clearing
// a rating and taking photos back off the decision rails.
#include "ui/review/stackcomparecontroller.h"

#include "ui/review/reviewdecisionwriter.h"

namespace pq::ui::review {

void StackCompareController::performCommand(StackCompareKeyCommand command)
{
    // A screen that was replaced or closed answers nothing.
    if (m_retired)
        return;
    using C = StackCompareKeyCommand;
    if (command < C::PreviousPhoto || command > C::UndoRating) {
        qWarning("StackCompareController::performCommand: %d is no command", static_cast<int>(command));
        return;
    }
    switch (command) {
    case C::PreviousPhoto:
        stepFocus(-1);
        return;
    case C::NextPhoto:
        stepFocus(1);
        return;
    case C::SwipePrevious:
        swipeFocus(-1);
        return;
    case C::SwipeNext:
        swipeFocus(1);
        return;
    case C::FinishStack:
        // Return opens the grid's focused photo; otherwise it finishes.
        if (m_model->centerMode() == StackCenterMode::grid) {
            if (const sources::DedupAssetRef focused = m_model->focusedMember()) {
                openPhoto(QString::fromStdString(focused->uri()));
                return;
            }
        }
        finishStackAndAdvance();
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
        undoLastRating();
        return;
    }
}

void StackCompareController::rateKey(decisions::Rating rating)
{
    // Keys can come faster than the screen's own steps. A press while a
    // rated photo slides away brings the next photo on screen at once; a
    // press while the finished stack waits to move on opens the next stack
    // at once. Neither rates a photo the screen did not show.
    if (m_decisionSlide) {
        const std::string slid = m_decisionSlide->asset->uri();
        endDecisionSlide(slid);
        return;
    }
    if (m_model->isFinished() && m_autoAdvance.isPending()) {
        finishStackAndAdvance();
        return;
    }
    rateFocusedPhoto(rating);
}

void StackCompareController::clearRating()
{
    cancelAutoAdvance();
    // The model says "Cleared" only when it took a rating back.
    m_model->clearFocusedRating();
    // Also without a focused photo: the stack's decisions are saved.
    persistDecisions();
    promptForRejectDestinationIfNeeded();
}

void StackCompareController::goBack()
{
    ui::HelpState* help = helpState();
    if (help && help->whatsThisModeActive()) {
        // Only the mode ends; a pending auto-advance keeps running.
        help->setWhatsThisModeActive(false);
        return;
    }
    cancelAutoAdvance();
    if (m_model->centerMode() == StackCenterMode::flip && m_model->members().size() >= 2) {
        showGrid();
        return;
    }
    Q_EMIT dismissRequested();
}

void StackCompareController::leave()
{
    if (m_retired)
        return;
    cancelAutoAdvance();
    Q_EMIT dismissRequested();
}

void StackCompareController::showGrid()
{
    if (m_model->members().size() < 2)
        return;
    m_model->setZoom(1.0, QSizeF(0, 0));
    if (m_model->centerMode() == StackCenterMode::grid)
        return;
    if (!m_reduceMotion)
        Q_EMIT centerModeAnimated();
    m_model->setCenterMode(StackCenterMode::grid);
}

void StackCompareController::toggleCenterMode()
{
    if (m_model->centerMode() == StackCenterMode::grid) {
        if (!m_reduceMotion)
            Q_EMIT centerModeAnimated();
        m_model->setCenterMode(StackCenterMode::flip);
        return;
    }
    showGrid();
}

void StackCompareController::zoomToSubject()
{
    m_model->zoomToSubject();
}

void StackCompareController::resetZoom()
{
    m_model->resetZoom(!m_reduceMotion);
}

void StackCompareController::restoreRejectedFromRail(const QString& uri)
{
    restoreFromRail(uri, true);
}

void StackCompareController::restoreKeptFromRail(const QString& uri)
{
    restoreFromRail(uri, false);
}

void StackCompareController::restoreFromRail(const QString& uri, bool rejected)
{
    const std::string key = uri.toStdString();
    cancelAutoAdvance();
    // A later undo must not bring back a rating the user withdrew here.
    m_queue->undoStack().removeRatings(key);
    if (rejected)
        m_model->restoreRejected(key);
    else
        m_model->restoreKept(key);
    if (ReviewDecisionWriter* decisions = m_services.decisions.get()) {
        if (rejected)
            decisions->clearReject(key);
        else
            decisions->clearKeep(key);
    }
    persistDecisions();
    promptForRejectDestinationIfNeeded();
}

} // namespace pq::ui::review
