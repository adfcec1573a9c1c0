// StackCompareController: finishing a stack by itself once every photo is
// rated, the finish command, the moves between photos and between stacks,
// opening a photo from the grid, the photo drag, and the state the centre
// area draws from.
#include "ui/review/stackcomparecontroller.h"

#include <cmath>

#include "ui/review/comparecenterlayout.h"

namespace pq::ui::review {

namespace {

// Something to move to: another undecided photo, a stack before or after
// this one, or a group still to be taken in.
bool photoNavigationPossible(const StackCompareModel& model, const StackReviewQueue& queue)
{
    // One rail photo alone gives nowhere to go. With index 0 of count 1 and no pending groups, all
    // four tests fail and a sideways drag does nothing.
    return model.railMembers().size() > 1 || queue.index() > 0 || queue.index() + 1 < queue.count()
        || !queue.pendingGroups().empty();
}

} // namespace

// Relays model, queue and own signals into the notifications of values computed on demand, which
// would otherwise go stale. The model connections are bound to the object m_model holds now, so a
// replacement model would have to be connected again.
bool StackCompareController::connectNavigationSignals()
{
    const auto navigation = [this] {
        Q_EMIT navigationChanged();
        Q_EMIT decisionStatusChanged();
    };
    const auto center = [this] {
        Q_EMIT centerLayersChanged();
        Q_EMIT decisionStatusChanged();
    };
    StackCompareModel* model = m_model.get();
    connect(model, &StackCompareModel::railMembersChanged, this, navigation);
    connect(model, &StackCompareModel::focusIndexChanged, this, navigation);
    connect(model, &StackCompareModel::centerModeChanged, this, navigation);
    // The rail members feed both relays, so one change sends decisionStatusChanged twice. Handlers
    // must put up with repeats.
    connect(model, &StackCompareModel::railMembersChanged, this, center);
    connect(model, &StackCompareModel::centerModeChanged, this, center);
    connect(model, &StackCompareModel::focusedMemberChanged, this, center);
    connect(model, &StackCompareModel::isFinishedChanged, this, center);
    connect(model, &StackCompareModel::membersChanged, this, center);
    // The best pick has no signal of its own in the model; it can change when photos leave the
    // stack.
    connect(model, &StackCompareModel::membersChanged, this, &StackCompareController::bestPickChanged);
    connect(model, &StackCompareModel::rejectedOrderedChanged, this, &StackCompareController::decisionStatusChanged);
    connect(m_queue, &StackReviewQueue::indexChanged, this, navigation);
    connect(m_queue, &StackReviewQueue::itemsChanged, this, navigation);
    connect(m_queue, &StackReviewQueue::pendingGroupsChanged, this, navigation);
    // The layer getters read m_decisionSlide, so the start and end of a slide must redraw the
    // centre just as a model change does.
    connect(this, &StackCompareController::decisionSlideChanged, this, center);
    connect(this, &StackCompareController::destSetupChanged, this, &StackCompareController::decisionStatusChanged);
    connect(this, &StackCompareController::autoAdvancePendingChanged, this,
            &StackCompareController::decisionStatusChanged);
    return true;
}

// ---- Finishing ----

void StackCompareController::scheduleAutoAdvanceIfFinished()
{
    if (!m_model->isFinished())
        return;
    // Without a destination for rejected photos the stack must not move on, so a countdown already
    // running is stopped before the prompt appears.
    if (needsRejectDestinationSetup()) {
        cancelAutoAdvance();
        promptForRejectDestinationIfNeeded();
        return;
    }
    startAutoAdvance();
}

void StackCompareController::startAutoAdvance()
{
    // While the rails are busy no countdown is started; the request is only remembered in
    // m_advanceHeld.
    if (railsBusy()) {
        m_advanceHeld = true;
        return;
    }
    // Starting again while pending does not change the pending state, so the signal goes out only
    // on the step from idle to pending. cancelAutoAdvance() mirrors this for the way back.
    const bool was = m_autoAdvance.isPending();
    m_autoAdvance.start(autoAdvanceDelay, [this] { autoAdvanceFired(); });
    if (!was)
        Q_EMIT autoAdvancePendingChanged();
}

void StackCompareController::cancelAutoAdvance()
{
    const bool was = m_autoAdvance.isPending();
    m_autoAdvance.cancel();
    if (was)
        Q_EMIT autoAdvancePendingChanged();
}

void StackCompareController::autoAdvanceFired()
{
    // The countdown ran out without going through cancelAutoAdvance(), so the change is announced
    // here, ahead of every early return.
    Q_EMIT autoAdvancePendingChanged();
    // The conditions are tested again because they may have changed during the delay, for example
    // when a rating was withdrawn.
    if (!m_model->isFinished())
        return;
    // The slide schedules again when it ends.
    if (m_decisionSlide)
        return;
    if (needsRejectDestinationSetup()) {
        promptForRejectDestinationIfNeeded();
        return;
    }
    finishStackAndAdvance();
}

void StackCompareController::finishStackAndAdvance()
{
    // The rails' sheet, dialog or commit belongs to this stack.
    if (railsBusy())
        return;
    // This can also be reached while a countdown is running; left alone, it would fire later and
    // try to finish a second time.
    cancelAutoAdvance();
    if (needsRejectDestinationSetup()) {
        promptForRejectDestinationIfNeeded();
        return;
    }
    const std::vector<StackCompareModel::DecidedPhoto> decided = m_model->finishStack();
    // The undo entries are filed under the current queue item, so they must be pushed before
    // advance() changes which item that is. Each photo decided here gets its own entry, with
    // nullopt because it had no rating before.
    if (const std::optional<StackQueueItem> item = m_queue->current())
        for (const auto& [uri, rating] : decided)
            m_queue->undoStack().pushRating(RatingUndoEntry{item->id, uri, std::nullopt, rating});
    // Persisting comes before the destination check, so the decisions are handed on even when the
    // screen then stays on this stack.
    persistDecisions();
    // The automatic rejects may need a destination of their own.
    promptForRejectDestinationIfNeeded();
    if (needsRejectDestinationSetup())
        return;
    // A true result means the queue had somewhere to go; only otherwise does the review end below.
    if (m_queue->advance())
        return;
    // The caller's closure may close the whole review, this screen with it.
    QPointer<StackCompareController> self(this);
    if (m_onFinishedQueue)
        m_onFinishedQueue();
    if (self)
        Q_EMIT self->dismissRequested();
}

// ---- Moving on ----

void StackCompareController::moveToAdjacentStack(int step)
{
    if (m_decisionSlide || step == 0 || railsBusy())
        return;
    // The countdown was started for the stack being left and must not outlast it.
    cancelAutoAdvance();
    persistDecisions();
    // Unlike in finishStackAndAdvance(), the prompt does not hold back the move.
    promptForRejectDestinationIfNeeded();
    m_queue->move(step);
}

void StackCompareController::stepFocus(int step)
{
    // The result has three cases: no value means the step leaves this stack, while true or false
    // means it stays among the photos, with or without wrapping around.
    const std::optional<bool> wrapping = m_model->photoStepBehavior(step);
    if (!wrapping) {
        moveToAdjacentStack(step);
        return;
    }
    if (m_model->centerMode() == StackCenterMode::flip)
        flashCaret(step);
    m_model->stepFocus(step, *wrapping);
}

void StackCompareController::swipeFocus(int step)
{
    if (m_model->centerMode() == StackCenterMode::flip)
        stepFocus(step);
    else
        moveToAdjacentStack(step);
}

void StackCompareController::flashCaret(int step)
{
    // A second step during a flash drops the first timer, which would otherwise end the new flash
    // early.
    m_caretFlashEnd.cancel();
    setCaretFlashDelta(step);
    m_caretFlashEnd.start(caretFlashDuration, [this] { setCaretFlashDelta(0); });
}

void StackCompareController::setCaretFlashDelta(int delta)
{
    if (m_caretFlashDelta == delta)
        return;
    m_caretFlashDelta = delta;
    Q_EMIT caretFlashDeltaChanged();
}

bool StackCompareController::navigatesByStack() const
{
    return m_model->centerMode() == StackCenterMode::grid || m_model->railMembers().size() < 2;
}

bool StackCompareController::canNavigate(int step) const
{
    if (!navigatesByStack()) {
        // Photo steps wrap around under the duplicates-only filter.
        if (m_model->listFilter() == kit::BrowserListFilter::duplicatesOnly || m_model->canStepFocus(step))
            return true;
    }
    // Reached when navigating by stack, or when the photo step is at its end. A step of 0 counts
    // as backwards. At index 2 of 3, forward is possible only with a pending group.
    if (step < 1)
        return m_queue->index() > 0;
    return m_queue->index() + 1 < m_queue->count() || !m_queue->pendingGroups().empty();
}

// ---- Opening photos ----

void StackCompareController::openPhoto(const QString& uri)
{
    // The photo is focused before the mode changes, so flip mode does not first show the
    // previously focused one.
    m_model->focus(uri.toStdString(), m_model->centerMode() != StackCenterMode::flip);
    // Sent before the mode changes, so the view can prepare its animation; handlePinchStarted()
    // leaves it out to switch at once.
    Q_EMIT centerModeAnimated();
    m_model->setCenterMode(StackCenterMode::flip);
}

void StackCompareController::openFocusedPhoto()
{
    if (const sources::DedupAssetRef focused = m_model->focusedMember())
        openPhoto(QString::fromStdString(focused->uri()));
}

void StackCompareController::setCenterMode(const QString& mode)
{
    m_model->setCenterModeRaw(mode);
}

void StackCompareController::handlePinchStarted()
{
    if (m_model->centerMode() != StackCenterMode::grid)
        return;
    // No animation: the photo is wanted under the fingers now.
    m_model->setCenterMode(StackCenterMode::flip);
}

// ---- The photo drag ----

void StackCompareController::photoDragChanged(QSizeF translation)
{
    // The larger axis decides and a tie counts as vertical: (30, 40) moves the photo by (0, 40),
    // while (40, 30) puts it back to zero.
    if (m_decisionSlide || m_model->scale() > dragZoomLimit || m_model->centerMode() == StackCenterMode::grid)
        return;
    // The photo follows vertical drags only.
    if (std::abs(translation.height()) >= std::abs(translation.width()))
        setNavDrag(QSizeF(0, translation.height()));
    else
        setNavDrag(QSizeF(0, 0));
}

void StackCompareController::photoDragEnded(QSizeF translation)
{
    // The photo may already have been moved before the slide or zoom began, so the offset is still
    // released here.
    if (m_decisionSlide || m_model->scale() > dragZoomLimit) {
        springBackNavDrag();
        return;
    }
    const double dx = translation.width();
    const double dy = translation.height();
    // A tie falls to the vertical branch, matching photoDragChanged(). Dragging right steps back
    // and left steps forward; down rejects and up keeps.
    if (std::abs(dx) > std::abs(dy)) {
        if (std::abs(dx) >= dragActionDistance && photoNavigationPossible(*m_model, *m_queue))
            swipeFocus(dx > 0 ? -1 : 1);
    } else if (m_model->centerMode() == StackCenterMode::flip) {
        if (dy >= dragActionDistance)
            rateFocusedPhoto(decisions::Rating::Reject, m_navDrag);
        else if (dy <= -dragActionDistance)
            rateFocusedPhoto(decisions::Rating::Keep, m_navDrag);
    }
    // This must come last: rateFocusedPhoto() receives the current m_navDrag, which is zeroed
    // here. Drags too short to act end here too.
    springBackNavDrag();
}

void StackCompareController::springBackNavDrag()
{
    if (m_navDrag.isNull())
        return;
    // The release is announced while the offset still has its old value, so the view learns of it
    // before the jump to zero.
    Q_EMIT navDragReleased();
    setNavDrag(QSizeF(0, 0));
}

// ---- The centre area ----

namespace {

// Gathers the inputs of the layer rules in one place, so the photo layer, grid and single plate
// are decided from the same facts.
CenterState centerStateOf(const StackCompareModel& model, bool slideRunning)
{
    CenterState state;
    state.slideRunning = slideRunning;
    state.hasFocusedPhoto = model.focusedMember() != nullptr;
    state.finished = model.isFinished();
    state.hasMembers = !model.members().empty();
    state.gridMode = model.centerMode() == StackCenterMode::grid;
    state.hasUndecided = !model.railMembers().empty();
    return state;
}

} // namespace

QString StackCompareController::decisionStatusCaption() const
{
    // The missing destination is tested first because it blocks moving on, whatever the countdown
    // says.
    if (needsRejectDestinationSetup())
        return QStringLiteral("Choose where rejected photos go to continue.");
    if (!autoAdvancePending())
        return QStringLiteral("Swipe or tap ← to go back through this group, or use the rails to change a decision.");
    // The same test as a forward step in canNavigate(), so a group still pending also counts as a
    // next stack.
    if (m_queue->index() + 1 < m_queue->count() || !m_queue->pendingGroups().empty())
        return QStringLiteral("Opening the next stack…");
    return QStringLiteral("Returning to the group…");
}

QString StackCompareController::centerPhotoLayerName() const
{
    // The review:: qualifier is needed: inside this method the plain name finds the member itself
    // and hides the free function.
    return QString::fromLatin1(
        review::centerPhotoLayerName(centerPhotoLayer(centerStateOf(*m_model, m_decisionSlide.has_value()))));
}

bool StackCompareController::gridLayerShown() const
{
    return centerGridLayerShown(centerStateOf(*m_model, m_decisionSlide.has_value()));
}

bool StackCompareController::singlePhotoPlateShown() const
{
    return review::singlePhotoPlateShown(centerStateOf(*m_model, m_decisionSlide.has_value()));
}

QString StackCompareController::bestPickURI() const
{
    const sources::DedupAssetRef& best = m_model->bestPick();
    return best ? QString::fromStdString(best->uri()) : QString();
}

} // namespace pq::ui::review
