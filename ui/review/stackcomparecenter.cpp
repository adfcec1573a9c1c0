/*
 * Derives what the compare screen's centre shows from the controller's model, queue, presentation
 * and prompt, and keeps no state of its own but the caret flash. The getters compute their answer
 * afresh on each call, so the constructor's connections keep bound properties current by mapping
 * the sources' change signals to the notify signals of the properties that read them. A getter
 * that starts reading another source needs a matching connection there. The layer getters go
 * through centerStateOf(), so that they judge the same facts.
 */
#include "ui/review/stackcomparecenter.h"

#include "ui/review/comparecenterlayout.h"
#include "ui/review/stackcomparecontroller.h"

namespace pq::ui::review {

namespace {

CenterState centerStateOf(const StackCompareModel& model, const StackComparePresentation& presentation)
{
    const std::optional<DecisionSlide>& slide = presentation.decisionSlide();
    CenterState state;
    state.slideRunning = slide.has_value();
    state.slideHasUpcoming = slide && slide->upcoming;
    state.hasFocusedPhoto = model.rail()->focusedMember() != nullptr;
    state.finished = model.isFinished();
    state.hasMembers = !model.members().empty();
    state.gridMode = model.centerMode() == StackCenterMode::grid;
    state.hasUndecided = !model.rail()->railMembers().empty();
    return state;
}

} // namespace

StackCompareCenter::StackCompareCenter(StackCompareController& controller)
    : QObject(&controller)
    , m_controller(controller)
    , m_caretFlashEnd(controller.services().screenClock())
{
    // The caption's signal goes along because decisionStatusCaption() reads the queue's index,
    // count and pending groups, as canNavigate() does.
    const auto navigation = [this] {
        Q_EMIT navigationChanged();
        Q_EMIT decisionStatusChanged();
    };
    const auto center = [this] {
        Q_EMIT centerLayersChanged();
        Q_EMIT decisionStatusChanged();
    };
    StackCompareModel* model = &controller.model();
    StackReviewQueue* queue = &controller.queue();
    connect(model->rail(), &StackCompareRail::railMembersChanged, this, navigation);
    connect(model->rail(), &StackCompareRail::focusIndexChanged, this, navigation);
    connect(model, &StackCompareModel::centerModeChanged, this, navigation);
    // The rail's members feed both groups: the button targets above and, as hasUndecided, the
    // layers here.
    connect(model->rail(), &StackCompareRail::railMembersChanged, this, center);
    connect(model, &StackCompareModel::centerModeChanged, this, center);
    connect(model->rail(), &StackCompareRail::focusedMemberChanged, this, center);
    connect(model, &StackCompareModel::isFinishedChanged, this, center);
    connect(model, &StackCompareModel::membersChanged, this, center);
    connect(model, &StackCompareModel::membersChanged, this, &StackCompareCenter::bestPickChanged);
    connect(model, &StackCompareModel::rejectedOrderedChanged, this, &StackCompareCenter::decisionStatusChanged);
    connect(queue, &StackReviewQueue::indexChanged, this, navigation);
    connect(queue, &StackReviewQueue::itemsChanged, this, navigation);
    connect(queue, &StackReviewQueue::pendingGroupsChanged, this, navigation);
    // The arrows hide during a slide.
    connect(controller.presentation(), &StackComparePresentation::decisionSlideChanged, this,
            &StackCompareCenter::navigationChanged);
    // A slide also changes which photo is shown, so the layers and shownPhotoURI() must be read
    // again along with the arrows.
    connect(controller.presentation(), &StackComparePresentation::decisionSlideChanged, this, center);
    connect(controller.prompt(), &StackComparePrompt::destSetupChanged, this,
            &StackCompareCenter::decisionStatusChanged);
    connect(&controller, &StackCompareController::autoAdvancePendingChanged, this,
            &StackCompareCenter::decisionStatusChanged);
}

// ---- The caret ----

void StackCompareCenter::flashCaret(int step)
{
    // An earlier flash's pending end must go first, or it would clear the new caret before its 300
    // ms are up.
    m_caretFlashEnd.cancel();
    setCaretFlashDelta(step);
    m_caretFlashEnd.start(caretFlashDuration, [this] { setCaretFlashDelta(0); });
}

void StackCompareCenter::setCaretFlashDelta(int delta)
{
    if (m_caretFlashDelta == delta)
        return;
    m_caretFlashDelta = delta;
    Q_EMIT caretFlashDeltaChanged();
}

// ---- Where the buttons lead ----

bool StackCompareCenter::navigatesByStack() const
{
    const StackCompareModel& model = m_controller.model();
    // With fewer than two photos on the rail there is no other photo to step to, so flip mode
    // steps by stack as well.
    return model.centerMode() == StackCenterMode::grid || model.rail()->railMembers().size() < 2;
}

bool StackCompareCenter::canNavigate(int step) const
{
    const StackCompareModel& model = m_controller.model();
    const StackReviewQueue& queue = m_controller.queue();
    // A photo step that is possible settles the answer. Otherwise the check falls through to the
    // queue, so Next stays available at the end of the rail while another stack follows.
    if (!navigatesByStack()) {
        // Photo steps wrap around under the duplicates-only filter.
        if (model.listFilter() == kit::BrowserListFilter::duplicatesOnly || model.rail()->canStepFocus(step))
            return true;
    }
    if (step < 1)
        return queue.index() > 0;
    // With three stacks, index 1 gives 2 < 3 and Next is available; at index 2 it takes a pending
    // group to continue into.
    return queue.index() + 1 < queue.count() || !queue.pendingGroups().empty();
}

// ---- The centre area ----

QString StackCompareCenter::decisionStatusCaption() const
{
    const StackReviewQueue& queue = m_controller.queue();
    // The order matters: a missing destination outranks a pending advance, and without a pending
    // advance the caption promises no move.
    if (m_controller.prompt()->needsRejectDestinationSetup())
        return QStringLiteral("Choose where rejected photos go to continue.");
    if (!m_controller.autoAdvancePending())
        return QStringLiteral("Press or click ← to go back through this group, or use the rails to change a decision.");
    if (queue.index() + 1 < queue.count() || !queue.pendingGroups().empty())
        return QStringLiteral("Opening the next stack…");
    return QStringLiteral("Returning to the group…");
}

QString StackCompareCenter::centerPhotoLayerName() const
{
    // The review:: prefix is needed because the member of the same name hides the free function
    // here.
    return QString::fromLatin1(review::centerPhotoLayerName(
        centerPhotoLayer(centerStateOf(m_controller.model(), *m_controller.presentation()))));
}

bool StackCompareCenter::gridLayerShown() const
{
    return centerGridLayerShown(centerStateOf(m_controller.model(), *m_controller.presentation()));
}

QString StackCompareCenter::shownPhotoURI() const
{
    // During a slide with no upcoming photo the answer is empty; it does not fall back to the
    // focused photo.
    if (const std::optional<DecisionSlide>& slide = m_controller.presentation()->decisionSlide())
        return slide->upcoming ? QString::fromStdString(slide->upcoming->uri()) : QString();
    return m_controller.model().rail()->focusedMemberURI();
}

bool StackCompareCenter::singlePhotoPlateShown() const
{
    return review::singlePhotoPlateShown(
        centerStateOf(m_controller.model(), *m_controller.presentation()));
}

QString StackCompareCenter::bestPickURI() const
{
    const sources::DedupAssetRef& best = m_controller.model().bestPick();
    return best ? QString::fromStdString(best->uri()) : QString();
}

} // namespace pq::ui::review
