// StackCompareController: the screen's state: its titles, when swipes and
// scrolls count, the help it shows and shares, and the reactions to its
// coming and going and to changes from outside.
#include "ui/review/stackcomparecontroller.h"

#include <algorithm>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/maintask.h"
#include "platform/core/notificationcenter.h"
#include "session/pelloquintsession.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "storage/places/placenamecache.h"
#include "ui/common/firstrunhelp.h"

namespace pq::ui::review {

namespace {

// Name under which photo edits are announced; assetContentChanged() reads the photo's URI from the
// payload's "assetUri" entry.
const QString assetContentDidChange = QStringLiteral("Pelloquintar.AssetContentDidChange");

} // namespace

// Funnels the signals of the model and the queue into a few notifications. navigationChanged is
// the hub: a new queue index, for example, raises it, and the connection below passes it on as
// inputSwitchesChanged, so the swipe switches are read again too.
void StackCompareController::connectScreenState()
{
    StackCompareModel* model = m_model.get();
    connect(model, &StackCompareModel::decisionSummaryTextChanged, this, &StackCompareController::subtitleChanged);
    connect(model, &StackCompareModel::railMembersChanged, this, &StackCompareController::navigationChanged);
    connect(m_queue, &StackReviewQueue::indexChanged, this, &StackCompareController::navigationChanged);
    connect(m_queue, &StackReviewQueue::itemsChanged, this, &StackCompareController::navigationChanged);
    connect(m_queue, &StackReviewQueue::pendingGroupsChanged, this, &StackCompareController::navigationChanged);
    connect(model, &StackCompareModel::centerModeChanged, this, &StackCompareController::navigationChanged);
    connect(this, &StackCompareController::decisionSlideChanged, this, &StackCompareController::navigationChanged);
    // The switches follow the targets, the zoom, the mode and the slide.
    connect(this, &StackCompareController::navigationChanged, this, &StackCompareController::inputSwitchesChanged);
    // Zoom goes straight to the input switches, because neither the arrows nor the navigation
    // targets depend on the scale.
    connect(model, &StackCompareModel::scaleChanged, this, &StackCompareController::inputSwitchesChanged);
    connect(this, &StackCompareController::destSetupChanged, this, &StackCompareController::helpChanged);
    connect(model, &StackCompareModel::focusedMemberChanged, this, &StackCompareController::focusedPhotoChanged);
    if (m_services.session)
        observeDecisionStore(m_services.session->decisions());
}

// ---- Titles and navigation ----

QString StackCompareController::title() const
{
    // A near-duplicate stack with a single member is titled as a plain photo. The return after the
    // switch covers a kind value that matches no case.
    switch (m_model->stack().kind()) {
    case kit::DuplicateStackKind::burstIdentifier:
        return QStringLiteral("Burst");
    case kit::DuplicateStackKind::nearDuplicate:
        return m_model->members().size() > 1 ? QStringLiteral("Duplicate Stack") : QStringLiteral("Photo");
    case kit::DuplicateStackKind::singleton:
        return QStringLiteral("Photo");
    case kit::DuplicateStackKind::isolatedEvent:
        return QStringLiteral("Group");
    }
    return QStringLiteral("Photo");
}

// Looks up this controller's own item by its id and not the queue's current one, so the group
// title stays that of the shown stack when the queue's index moves. With no such item, or an item
// without a group title, the decision summary stands alone.
QString StackCompareController::subtitle() const
{
    QString text = m_model->decisionSummaryText();
    const auto& items = m_queue->items();
    const auto item = std::find_if(items.begin(), items.end(), [&](const StackQueueItem& i) { return i.id == m_itemID; });
    if (item != items.end() && item->groupTitle)
        text += QStringLiteral(" · ") + QString::fromStdString(*item->groupTitle);
    return text;
}

bool StackCompareController::queueHasNeighbours() const
{
    const int index = m_queue->index();
    // Groups still pending count as a neighbour. Index 0 of 1 item with none pending gives false;
    // index 0 of 2 gives true, since 0 + 1 < 2, and so does index 0 of 1 with one group pending.
    return index > 0 || index + 1 < m_queue->count() || m_queue->pendingGroupCount() > 0;
}

bool StackCompareController::hasNavigationTargets() const
{
    // The rail needs more than one member, since a single one offers no other photo to step to.
    return m_model->railMembers().size() > 1 || queueHasNeighbours();
}

bool StackCompareController::navigationArrowsShown() const
{
    if (m_decisionSlide)
        return false;
    // The grid's arrows move between stacks: the rail does not count.
    return m_model->centerMode() == StackCenterMode::grid ? queueHasNeighbours() : hasNavigationTargets();
}

bool StackCompareController::photoNavEnabled() const
{
    // The zoom limit itself still allows stepping; only a scale above it turns this off.
    return hasNavigationTargets() && m_model->scale() <= swipeMaxScale && !m_decisionSlide;
}

bool StackCompareController::rateSwipeEnabled() const
{
    // Unlike photoNavEnabled() this asks for no navigation target, so the only photo of the only
    // stack can still be rated by a swipe.
    return m_model->centerMode() == StackCenterMode::flip && m_model->scale() <= swipeMaxScale && !m_decisionSlide;
}

QString StackCompareController::focusedPhotoSource() const
{
    // With nothing focused the pointer is null, both casts then give null, and the result is an
    // empty string. A photo of any other type ends there too.
    const sources::DedupAssetRef photo = m_model->focusedMember();
    if (std::dynamic_pointer_cast<sources::PhotosDedupAsset>(photo))
        return QStringLiteral("library");
    if (std::dynamic_pointer_cast<sources::FolderDedupAsset>(photo))
        return QStringLiteral("folder");
    return {};
}

// ---- Coming and going ----

void StackCompareController::appear()
{
    if (m_appeared)
        return;
    // Set before the help state is refreshed below, because refreshHelpState() publishes the coach
    // flag only for a screen that has appeared. It also makes a second appear() a no-op, which
    // would otherwise subscribe twice.
    m_appeared = true;
    // The model was made with the hand-over already.
    m_queue->setPendingFocusURI(std::nullopt);
    observeHelp();
    if (storage::PlaceNameCache* places = m_services.placeNames) {
        m_shownObservers.push_back(connect(places, &storage::PlaceNameCache::displayGenerationChanged, this,
                                           &StackCompareController::applyPlaceNames));
        // The task holds a guarded pointer and its own copy of the member list, so it needs
        // neither this controller nor a cache that is still alive when it starts.
        QPointer<storage::PlaceNameCache> cache(places);
        platform::startOnMainThread(
            [cache, members = m_model->members()](std::stop_token) -> QCoro::Task<> {
                if (cache)
                    co_await cache->requestNamesInBackground(members);
            },
            "place names of a stack");
    }
    if (ui::HelpState* help = helpState())
        help->setReviewScreenVisible(true);
    refreshHelpState();
}

void StackCompareController::disappear()
{
    if (!m_appeared)
        return;
    m_appeared = false;
    // These connections have to go here: the controller can outlive its time on screen, and the
    // next appear() would add a second set beside them.
    for (const QMetaObject::Connection& observer : m_shownObservers)
        disconnect(observer);
    m_shownObservers.clear();
    cancelAutoAdvance();
    clearDecisionSlide();
    setFocusImage(QString(), QString());
    if (ui::HelpState* help = helpState()) {
        help->setReviewScreenVisible(false);
        help->setRankCoachVisible(false);
    }
}

// Both notifications come through the help state's own centre, so the subscriptions are tied to
// that object. setHelpState() renews them by running disappear() and appear() around the swap.
void StackCompareController::observeHelp()
{
    ui::HelpState* help = helpState();
    if (!help)
        return;
    m_shownObservers.push_back(help->centre().observe(ui::firstRunHelpDidChange, this,
                                                      [this](const QVariantMap&) { refreshHelpState(); }));
    m_shownObservers.push_back(help->centre().observe(
        assetContentDidChange, this, [this](const QVariantMap& payload) { assetContentChanged(payload); }));
}

// ---- Help ----

ui::HelpState* StackCompareController::helpState() const
{
    // A state set on this controller wins over the one from the services. Both can be null, which
    // is why callers test the result.
    return m_help ? m_help.data() : m_services.help;
}

void StackCompareController::setHelpState(ui::HelpState* state)
{
    if (m_help == state)
        return;
    // Remembered up front because disappear() clears m_appeared. A swap while shown also has the
    // other effects of disappear(): auto-advance is cancelled, and the decision slide and the
    // focus picture are cleared.
    const bool shown = m_appeared;
    // The flags move with the screen: off in the old state, on in the new.
    if (shown)
        disappear();
    m_help = state;
    if (shown)
        appear();
    Q_EMIT helpChanged();
}

void StackCompareController::setHelpFlags(bool showRankCoach, bool whatsThisActive)
{
    // One signal serves both flags, and none is sent when neither changed, so repeated refreshes
    // cost the view nothing.
    if (m_showRankCoach == showRankCoach && m_whatsThisActive == whatsThisActive)
        return;
    m_showRankCoach = showRankCoach;
    m_whatsThisActive = whatsThisActive;
    Q_EMIT helpChanged();
}

void StackCompareController::refreshHelpState()
{
    ui::HelpState* help = helpState();
    if (!help)
        return;
    const bool whatsThis = help->whatsThisModeActive();
    const bool coach = ui::shouldShowRankCoach(whatsThis, m_services.defaultsStore());
    setHelpFlags(coach, whatsThis);
    // Posts only when the value changes.
    if (m_appeared)
        help->setRankCoachVisible(coach);
}

void StackCompareController::dismissRankCoach()
{
    ui::HelpState* help = helpState();
    // Stored before the post below, since refreshHelpState() answers that notification by reading
    // the defaults again and would otherwise still find the coach due.
    m_services.defaultsStore().setBool(ui::coachKey(ui::FirstRunHelpCoach::rank), true);
    if (help)
        help->centre().post(ui::firstRunHelpDidChange);
    // Needed even after the post: without a help state refreshHelpState() returns early and the
    // coach would stay up.
    setHelpFlags(false, m_whatsThisActive);
    if (help)
        help->setRankCoachVisible(false);
}

// ---- Outside changes ----

void StackCompareController::applyPlaceNames()
{
    if (storage::PlaceNameCache* places = m_services.placeNames)
        storage::PlaceNameCache::applyPlaceNames(m_model->members(), places->placesByCell());
    // Raised after the names are on the photos, so a view that reacts to the token reads the new
    // ones.
    ++m_placeNamesToken;
    Q_EMIT placeNamesTokenChanged();
}

void StackCompareController::focusedPhotoChanged()
{
    Q_EMIT focusedPhotoSourceChanged();
    // The picture belongs to the photo it was loaded for.
    if (m_model->focusedMemberURI() != m_focusImageURI)
        setFocusImage(QString(), QString());
}

void StackCompareController::assetContentChanged(const QVariantMap& payload)
{
    const QVariant value = payload.value(QStringLiteral("assetUri"));
    // A payload without the key yields an invalid variant, which fails this test as well and is
    // ignored.
    if (value.typeId() != QMetaType::QString)
        return;
    const std::string uri = value.toString().toStdString();
    const auto& members = m_model->members();
    // The notification is not limited to this stack, so edits of photos that are not members stop
    // here.
    if (std::none_of(members.begin(), members.end(), [&](const auto& member) { return member->uri() == uri; }))
        return;
    // The picture in hand shows the content from before the edit; one that belongs to another
    // member is kept.
    if (m_focusImageURI == value.toString())
        setFocusImage(QString(), QString());
    ++m_editedContentToken;
    Q_EMIT editedContentTokenChanged();
}

void StackCompareController::observeDecisionStore(decisions::ReviewDecisionStore* store)
{
    // A session may have no store; the screen then works without hearing of merged decisions. The
    // connection is not among m_shownObservers, so it stays while the screen is hidden.
    if (!store)
        return;
    // Decisions merged in from another machine were written onto the photo
    // records; the model takes the ones of photos still undecided here.
    connect(store, &decisions::ReviewDecisionStore::ratingsHydrateGenerationChanged, this,
            [this] { m_model->adoptRecordedRatings(); });
}

} // namespace pq::ui::review
