/*
 * Works out what a compare screen shows and allows, reading the controller's model, queue,
 * presentation and prompt afresh on each call and storing little beyond help flags and tokens. The
 * constructor turns those objects' signals into this one's notifications, navigationChanged also
 * raising inputSwitchesChanged. appear() subscribes to help, edit and place-name changes and
 * disappear() ends that, so the two must pair; a repeated call does nothing. Swapping the help
 * state while shown runs both, which moves flags and subscriptions to the new state. Edits and
 * place names reach the view as rising tokens.
 */
#include "ui/review/stackcomparescreenstate.h"

#include <algorithm>

#include "platform/core/defaultsstore.h"
#include "platform/core/maintask.h"
#include "platform/core/notificationcenter.h"
#include "session/placenamefront.h"
#include "sources/contracts/asseteditingservice.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "ui/common/firstrunhelp.h"
#include "ui/review/stackcomparecontroller.h"

namespace pq::ui::review {

// The controller is also the QObject parent, so the state is destroyed with it and the reference
// stays valid. The body already uses the model, queue, presentation and prompt, so the controller
// must have made them all.
StackCompareScreenState::StackCompareScreenState(StackCompareController& controller)
    : QObject(&controller)
    , m_controller(controller)
{
    StackCompareModel* model = &controller.model();
    StackReviewQueue* queue = &controller.queue();
    StackComparePresentation* presentation = controller.presentation();
    connect(model, &StackCompareModel::decisionSummaryTextChanged, this, &StackCompareScreenState::subtitleChanged);
    connect(model->rail(), &StackCompareRail::railMembersChanged, this, &StackCompareScreenState::navigationChanged);
    connect(model->rail(), &StackCompareRail::focusIndexChanged, this, &StackCompareScreenState::navigationChanged);
    connect(queue, &StackReviewQueue::indexChanged, this, &StackCompareScreenState::navigationChanged);
    connect(queue, &StackReviewQueue::itemsChanged, this, &StackCompareScreenState::navigationChanged);
    connect(queue, &StackReviewQueue::pendingGroupsChanged, this, &StackCompareScreenState::navigationChanged);
    connect(model, &StackCompareModel::centerModeChanged, this, &StackCompareScreenState::navigationChanged);
    connect(presentation, &StackComparePresentation::decisionSlideChanged, this,
            &StackCompareScreenState::navigationChanged);
    // The switches follow the targets, the zoom, the mode and the slide.
    connect(this, &StackCompareScreenState::navigationChanged, this, &StackCompareScreenState::inputSwitchesChanged);
    // Connected directly to the switches: the scale decides whether swipes count but has no part
    // in the arrows or targets.
    connect(model->zoom(), &StackCompareZoom::scaleChanged, this, &StackCompareScreenState::inputSwitchesChanged);
    // suppressCommitCoach() depends on whether the destination setup is shown, and its property is
    // announced through helpChanged.
    connect(controller.prompt(), &StackComparePrompt::destSetupChanged, this, &StackCompareScreenState::helpChanged);
    // Goes through a slot and not straight to the signal, because a change of focus must also drop
    // a picture loaded for the previous photo.
    connect(model->rail(), &StackCompareRail::focusedMemberChanged, this,
            &StackCompareScreenState::focusedPhotoChanged);
}

// ---- Titles and navigation ----

QString StackCompareScreenState::title() const
{
    switch (m_controller.model().stack().kind()) {
    case kit::DuplicateStackKind::burstIdentifier:
        return QStringLiteral("Burst");
    case kit::DuplicateStackKind::nearDuplicate:
        // The member count decides between the two titles: two near-duplicates make a "Duplicate
        // Stack", one alone is a "Photo".
        return m_controller.model().members().size() > 1 ? QStringLiteral("Duplicate Stack") : QStringLiteral("Photo");
    case kit::DuplicateStackKind::singleton:
        return QStringLiteral("Photo");
    case kit::DuplicateStackKind::isolatedEvent:
        return QStringLiteral("Group");
    }
    return QStringLiteral("Photo");
}

QString StackCompareScreenState::subtitle() const
{
    QString text = m_controller.model().decisionSummaryText();
    const auto& items = m_controller.queue().items();
    const std::string& itemID = m_controller.stackItemID();
    // Matched by the controller's stack id, not by the queue's index, which can already point at
    // another stack. If the item has left the queue, only the decision summary is returned.
    const auto item = std::find_if(items.begin(), items.end(), [&](const StackQueueItem& i) { return i.id == itemID; });
    if (item != items.end() && item->groupTitle)
        text += QStringLiteral(" · ") + QString::fromStdString(*item->groupTitle);
    return text;
}

bool StackCompareScreenState::queueHasNeighbours() const
{
    const int index = m_controller.queue().index();
    // True if a stack lies before, after or still waits in a pending group. Index 2 of 3 is true
    // through index > 0; index 0 of 1 is true only with a pending group, since 0 + 1 < 1 fails.
    return index > 0 || index + 1 < m_controller.queue().count() || m_controller.queue().pendingGroupCount() > 0;
}

bool StackCompareScreenState::hasNavigationTargets() const
{
    return m_controller.model().rail()->railMembers().size() > 1 || queueHasNeighbours();
}

bool StackCompareScreenState::navigationArrowsShown() const
{
    // Tested before the mode, so that a running slide hides the arrows in the grid as well as in
    // the single-photo view.
    if (m_controller.presentation()->decisionSlideActive())
        return false;
    // The grid's arrows move between stacks: the rail does not count.
    return m_controller.model().centerMode() == StackCenterMode::grid ? queueHasNeighbours() : hasNavigationTargets();
}

bool StackCompareScreenState::photoNavEnabled() const
{
    const StackCompareModel& model = m_controller.model();
    // The limit is inclusive: at a scale of 1.05 swipes still step, at 1.06 they do not. This
    // leaves a little room for a zoom that is not exactly 1.
    return hasNavigationTargets() && model.zoom()->scale() <= swipeMaxScale
        && !m_controller.presentation()->decisionSlideActive();
}

bool StackCompareScreenState::rateSwipeEnabled() const
{
    const StackCompareModel& model = m_controller.model();
    // Rating by swipe is tied to the flip mode and needs no navigation target, so a lone photo can
    // be rated this way.
    return model.centerMode() == StackCenterMode::flip && model.zoom()->scale() <= swipeMaxScale
        && !m_controller.presentation()->decisionSlideActive();
}

QString StackCompareScreenState::focusedPhotoSource() const
{
    // May be null when nothing is focused. Casting a null pointer gives null again, so that case
    // falls through to the empty string without a test of its own.
    const sources::DedupAssetRef photo = m_controller.model().rail()->focusedMember();
    if (std::dynamic_pointer_cast<sources::PhotosDedupAsset>(photo))
        return QStringLiteral("library");
    if (std::dynamic_pointer_cast<sources::FolderDedupAsset>(photo))
        return QStringLiteral("folder");
    return {};
}

// ---- Coming and going ----

void StackCompareScreenState::appear()
{
    if (m_appeared)
        return;
    // Must come before refreshHelpState() at the end, which sets the shared coach flag only when
    // this is true.
    m_appeared = true;
    // The model was made with the hand-over already.
    m_controller.queue().setPendingFocusURI(std::nullopt);
    observeHelp();
    if (session::PlaceNameFront* places = m_controller.services().placeNames) {
        // Kept in m_shownObservers so that disappear() can cut it; names that arrive while the
        // screen is hidden do not bump the token.
        m_shownObservers.push_back(connect(places, &session::PlaceNameFront::displayGenerationChanged, this,
                                           &StackCompareScreenState::applyPlaceNames));
        // The request runs in a task of its own, and the cache could be gone by the time it
        // starts. The guarded pointer then reads null and the request is skipped. The members are
        // copied into the task for the same reason.
        QPointer<session::PlaceNameFront> cache(places);
        platform::startOnMainThread(
            [cache, members = m_controller.model().members()](std::stop_token) -> QCoro::Task<> {
                if (cache)
                    co_await cache->requestNamesInBackground(members);
            },
            "place names of a stack");
    }
    if (ui::HelpState* help = helpState())
        help->setReviewScreenVisible(true);
    refreshHelpState();
}

void StackCompareScreenState::disappear()
{
    // A call without a matching appear() must not get further, as it would switch off flags in a
    // help state shared with the rest of the window.
    if (!m_appeared)
        return;
    m_appeared = false;
    // The receiver is this object, which lives on after the screen has gone, so Qt would not end
    // these connections by itself at this point.
    for (const QMetaObject::Connection& observer : m_shownObservers)
        disconnect(observer);
    m_shownObservers.clear();
    m_controller.cancelAutoAdvance();
    m_controller.clearDecisionSlide();
    m_controller.presentation()->setFocusImage(QString(), QString());
    if (ui::HelpState* help = helpState()) {
        help->setReviewScreenVisible(false);
        help->setRankCoachVisible(false);
    }
}

// Subscribes on the centre of whichever help state is in force now. A later swap has to go through
// setHelpState(), or the observers would stay on the old centre.
void StackCompareScreenState::observeHelp()
{
    ui::HelpState* help = helpState();
    if (!help)
        return;
    m_shownObservers.push_back(help->centre().observe(ui::firstRunHelpDidChange, this,
                                                      [this](const QVariantMap&) { refreshHelpState(); }));
    m_shownObservers.push_back(help->centre().observe(
        sources::AssetEditingService::assetContentDidChange, this, [this](const QVariantMap& payload) { assetContentChanged(payload); }));
}

// ---- Help ----

ui::HelpState* StackCompareScreenState::helpState() const
{
    // m_help is a QPointer, so it turns null when the state it names is destroyed, and the
    // services' one takes over. Passing null to setHelpState() has the same effect.
    return m_help ? m_help.data() : m_controller.services().help;
}

void StackCompareScreenState::setHelpState(ui::HelpState* state)
{
    if (m_help == state)
        return;
    // Taken before disappear() resets m_appeared; reading the member afterwards would leave the
    // screen hidden after the swap.
    const bool shown = m_appeared;
    // The flags move with the screen: off in the old state, on in the new.
    if (shown)
        disappear();
    m_help = state;
    if (shown)
        appear();
    Q_EMIT helpChanged();
}

void StackCompareScreenState::setHelpFlags(bool showRankCoach, bool whatsThisActive)
{
    // Both flags share helpChanged, so they are compared together and one signal covers a change
    // of either or both.
    if (m_showRankCoach == showRankCoach && m_whatsThisActive == whatsThisActive)
        return;
    m_showRankCoach = showRankCoach;
    m_whatsThisActive = whatsThisActive;
    Q_EMIT helpChanged();
}

void StackCompareScreenState::refreshHelpState()
{
    ui::HelpState* help = helpState();
    if (!help)
        return;
    const bool whatsThis = help->whatsThisModeActive();
    // Depends on the What's-This mode and on the stored defaults, where dismissRankCoach() records
    // that the coach was dismissed.
    const bool coach = ui::shouldShowRankCoach(whatsThis, m_controller.services().defaultsStore());
    setHelpFlags(coach, whatsThis);
    // Posts only when the value changes.
    if (m_appeared)
        help->setRankCoachVisible(coach);
}

void StackCompareScreenState::dismissRankCoach()
{
    ui::HelpState* help = helpState();
    // The order matters: the post makes observers read the defaults again, so the dismissal has to
    // be stored by then.
    m_controller.services().defaultsStore().setBool(ui::coachKey(ui::FirstRunHelpCoach::rank), true);
    if (help)
        help->centre().post(ui::firstRunHelpDidChange);
    // Clears the flag directly for the case without a help state, where there is no post and
    // refreshHelpState() does nothing. After a refresh that already cleared it, this is a no-op.
    setHelpFlags(false, m_whatsThisActive);
    if (help)
        help->setRankCoachVisible(false);
}

bool StackCompareScreenState::suppressCommitCoach() const
{
    // The commit coach gives way to either of two things, the rank coach or the destination setup,
    // so they do not show together.
    return m_showRankCoach || m_controller.prompt()->destinationSetupShown();
}

// ---- Outside changes ----

void StackCompareScreenState::applyPlaceNames()
{
    if (session::PlaceNameFront* places = m_controller.services().placeNames)
        places->applyKnownNames(m_controller.model().members());
    // Follows the copying of names so that views keyed on the token find them in place.
    ++m_placeNamesToken;
    Q_EMIT placeNamesTokenChanged();
}

void StackCompareScreenState::focusedPhotoChanged()
{
    Q_EMIT focusedPhotoSourceChanged();
    // The picture belongs to the photo it was loaded for.
    StackComparePresentation* presentation = m_controller.presentation();
    // The signal alone does not prove the picture stale: if the focused URI still equals the
    // picture's, it is kept.
    if (m_controller.model().rail()->focusedMemberURI() != presentation->focusImageURI())
        presentation->setFocusImage(QString(), QString());
}

void StackCompareScreenState::assetContentChanged(const QVariantMap& payload)
{
    const QVariant value = payload.value(QStringLiteral("assetUri"));
    // Also rejects a missing "assetUri", because the lookup then returns an invalid variant whose
    // type is not a string.
    if (value.typeId() != QMetaType::QString)
        return;
    const std::string uri = value.toString().toStdString();
    const auto& members = m_controller.model().members();
    if (std::none_of(members.begin(), members.end(), [&](const auto& member) { return member->uri() == uri; }))
        return;
    StackComparePresentation* presentation = m_controller.presentation();
    // Only a picture of the edited photo is out of date. The token below rises for an edit of any
    // member, focused or not.
    if (presentation->focusImageURI() == value.toString())
        presentation->setFocusImage(QString(), QString());
    ++m_editedContentToken;
    Q_EMIT editedContentTokenChanged();
}

} // namespace pq::ui::review
