/*
 * Holds the state of one stack being compared: its photos, their ratings, the kept and rejected
 * lists, and the rail and zoom objects that share its m_changes. The methods here do not choose
 * ratings; takeRating() copies what the decision reader currently says, so a decision has to be in
 * the reader before the matching method runs. A change of ratings is followed by a rebuild of the
 * rail and then by refreshFinishedImpl(). Changes are marked as dirty bits along the way, and
 * publish() takes the bits and turns them into signals.
 */
#include "ui/review/stackcomparemodel.h"

#include <algorithm>
#include <utility>

#include <QtGlobal>

#include "decisions/reviewdecisionreader.h"
#include "kit/assetculling.h"

namespace pq::ui::review {

using enum StackCompareChanges::Dirty;

namespace {

using sources::DedupAssetList;
using sources::DedupAssetRef;

// All or nothing: one asset that is not a DedupAsset, or is null, makes the whole result nullopt.
// An empty input gives an empty list, which is a success.
std::optional<DedupAssetList> asPhotoRecords(const kit::AssetList& assets)
{
    DedupAssetList out;
    out.reserve(assets.size());
    for (const auto& asset : assets) {
        auto record = std::dynamic_pointer_cast<sources::DedupAsset>(asset);
        if (!record)
            return std::nullopt;
        out.push_back(std::move(record));
    }
    return out;
}

QStringList urisOf(const DedupAssetList& assets)
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(assets.size()));
    for (const auto& asset : assets)
        out.push_back(QString::fromStdString(asset->uri()));
    return out;
}

} // namespace

std::unordered_set<std::string> StackCompareModel::uriSet(const DedupAssetList& assets)
{
    std::unordered_set<std::string> out;
    for (const auto& asset : assets)
        out.insert(asset->uri());
    return out;
}

// Returns null for a stack with neither members nor recommended photos, and for one that holds
// anything but photo records. The constructor relies on both checks to find a best pick.
std::unique_ptr<StackCompareModel> StackCompareModel::make(const kit::DuplicateStack& stack,
                                                           kit::BrowserListFilter listFilter,
                                                           const decisions::ReviewDecisionReader* decisions,
                                                           const std::optional<std::string>& initialFocusURI)
{
    if (stack.members().empty() && stack.recommended().empty())
        return nullptr;
    auto stackMembers = asPhotoRecords(stack.members());
    auto stackRecommended = asPhotoRecords(stack.recommended());
    if (!stackMembers || !stackRecommended) {
        qWarning("StackCompareModel: a stack member is not a photo record");
        return nullptr;
    }
    // A copy is sorted, so the stack's own member order survives in stackMembers.
    DedupAssetList members = *stackMembers;
    // Stable, so photos that canonicallyBefore() does not tell apart keep the order they had in
    // the stack.
    std::stable_sort(members.begin(), members.end(), [](const DedupAssetRef& a, const DedupAssetRef& b) {
        return kit::AssetCulling::canonicallyBefore(*a, *b);
    });
    return std::unique_ptr<StackCompareModel>(new StackCompareModel(stack, std::move(members), std::move(*stackMembers),
                                                                    std::move(*stackRecommended), listFilter, decisions,
                                                                    initialFocusURI));
}

// The recommended uris are computed from the member m_stackRecommended, because the parameter has
// been moved from by then. This needs m_stackRecommended to be declared before m_recommendedURIs,
// since members are initialised in order of declaration.
StackCompareModel::StackCompareModel(kit::DuplicateStack stack, DedupAssetList members, DedupAssetList stackMembers,
                                     DedupAssetList stackRecommended, kit::BrowserListFilter listFilter,
                                     const decisions::ReviewDecisionReader* decisions,
                                     const std::optional<std::string>& initialFocusURI)
    : m_stack(std::move(stack))
    , m_stackMembers(std::move(stackMembers))
    , m_stackRecommended(std::move(stackRecommended))
    , m_members(std::move(members))
    , m_listFilter(listFilter)
    , m_recommendedURIs(uriSet(m_stackRecommended))
    , m_decisions(decisions)
    , m_zoom(std::make_unique<StackCompareZoom>(*this, m_changes, this))
    , m_rail(std::make_unique<StackCompareRail>(*this, m_changes, this))
{
    Changes changes(m_changes);
    // make() ensures that one of the two lists has a photo, so m_bestPick is set when the lines
    // below dereference it.
    if (!m_stackRecommended.empty()) {
        m_bestPick = m_stackRecommended.front();
    } else {
        // The newest photo; of several, the first in capture order.
        for (const auto& member : m_members)
            if (!m_bestPick || member->creationDate() > m_bestPick->creationDate())
                m_bestPick = member;
    }
    // The best pick leads and the others follow in member order; comparing uris keeps it from
    // appearing twice. Members A, B, C with C recommended give C, A, B.
    m_preferredOrder.push_back(m_bestPick);
    for (const auto& member : m_members)
        if (member->uri() != m_bestPick->uri())
            m_preferredOrder.push_back(member);

    for (const auto& member : m_members)
        if (const auto rating = decidedRating(member->uri()))
            m_ratings[member->uri()] = *rating;
    // Ratings that exist at the start fill the lists in preferred order, by appending. Later ones
    // go in at the front, so the most recent decision leads.
    for (const auto& photo : m_preferredOrder) {
        if (const auto rating = this->rating(photo->uri())) {
            (*rating == Rating::Reject ? m_rejectedOrdered : m_keptOrdered).push_back(photo);
        }
    }

    m_rail->rebuild(std::nullopt, false);
    // Falls back to the first photo on the rail when no uri was asked for or the rail could not
    // focus it. An empty rail leaves the focus as the rebuild set it.
    if (!(initialFocusURI && m_rail->focus(*initialFocusURI, true)) && !m_rail->railMembers().empty())
        m_rail->focus(m_rail->railMembers().front()->uri(), true);
    refreshFinishedImpl();
    // A grid needs at least two photos; a single one starts in flip mode.
    m_centerMode = m_members.size() < 2 ? StackCenterMode::flip : StackCenterMode::grid;

    // Nobody observes yet: start from what the state is.
    m_changes.take();
    // publish() compares against these values, so seeding them keeps its first run from announcing
    // a focus, summary or all-rated state that has not changed.
    m_publishedFocusedURI = m_rail->focusedMemberURI();
    m_publishedSummary = decisionSummaryText();
    m_publishedAllRated = allMembersRated();

    // Whatever changes the decisions of these photos, here or elsewhere,
    // shows; one turn of the event loop after the change, at the latest.
    // Looking up the few members costs less than sifting the changed uris.
    if (decisions) {
        // While decisions are held the change is only noted, and holdDecisions(false) catches up.
        // With this as the context object, Qt drops the connection when the model is destroyed.
        connect(decisions, &decisions::ReviewDecisionReader::photosChanged, this, [this] {
            if (m_decisionsHeld)
                m_decisionsChangedWhileHeld = true;
            else
                followDecisions();
        });
    }
}

StackCompareModel::~StackCompareModel() = default;

std::optional<StackCompareModel::Rating> StackCompareModel::rating(const std::string& uri) const
{
    const auto found = m_ratings.find(uri);
    if (found == m_ratings.end())
        return std::nullopt;
    return found->second;
}

const decisions::ReviewDecisionReader* StackCompareModel::decisionStore() const
{
    return m_decisions.data();
}

// Without a reader each photo counts as undecided, not as an error.
std::optional<StackCompareModel::Rating> StackCompareModel::decidedRating(const std::string& uri) const
{
    return m_decisions ? m_decisions->rating(uri) : std::nullopt;
}

// Returns null for a uri that is not among the members; restore() and undo() rely on that to
// ignore photos that have left the stack.
DedupAssetRef StackCompareModel::member(const std::string& uri) const
{
    for (const auto& member : m_members)
        if (member->uri() == uri)
            return member;
    return nullptr;
}

// ---- Plain state setters ----

void StackCompareModel::setStatus(std::optional<QString> message)
{
    // Opens no Changes scope of its own: the caller must hold one, as setStatusMessage() does.
    if (m_statusMessage == message)
        return;
    m_statusMessage = std::move(message);
    m_changes.mark(StatusDirty);
}

void StackCompareModel::setCenterMode(StackCenterMode mode)
{
    Changes changes(m_changes);
    if (m_centerMode == mode)
        return;
    m_centerMode = mode;
    m_changes.mark(CenterModeDirty);
}

void StackCompareModel::setStatusMessage(std::optional<QString> message)
{
    Changes changes(m_changes);
    setStatus(std::move(message));
}

// Erasing by uri before inserting keeps at most one entry per photo. The asset must not be a
// reference to an element of the same list, because the erase would shift or destroy it before the
// insert reads it. The bit is marked even when the photo was already in front.
void StackCompareModel::moveToFront(DedupAssetList& list, const DedupAssetRef& asset, unsigned dirty)
{
    std::erase_if(list, [&](const DedupAssetRef& a) { return a->uri() == asset->uri(); });
    list.insert(list.begin(), asset);
    m_changes.mark(dirty);
}

// Marks the list only when something was removed, so callers can clear a photo from both lists
// without checking where it is.
void StackCompareModel::removeURI(DedupAssetList& list, const std::string& uri, unsigned dirty)
{
    if (std::erase_if(list, [&](const DedupAssetRef& a) { return a->uri() == uri; }) > 0)
        m_changes.mark(dirty);
}

// ---- The store's ratings, shown ----

bool StackCompareModel::takeRating(const DedupAssetRef& photo, bool toFront)
{
    const std::string& uri = photo->uri();
    const std::optional<Rating> decided = decidedRating(uri);
    // Both sides are optional, so gaining a rating, losing one and swapping one for another all
    // count as a change.
    const bool changed = decided != rating(uri);
    // With toFront an unchanged photo still moves up. If the kept list is A, B and B is kept
    // again, the list becomes B, A while the function returns false, because the rating is the
    // same.
    if (!changed && !toFront)
        return false;
    if (changed) {
        if (decided)
            m_ratings[uri] = *decided;
        else
            m_ratings.erase(uri);
        m_changes.mark(RatingsDirty);
    }
    // Whatever the rating, the photo ends up in at most one of the two lists; an undecided one is
    // in neither.
    if (!decided) {
        removeURI(m_rejectedOrdered, uri, RejectedDirty);
        removeURI(m_keptOrdered, uri, KeptDirty);
    } else if (*decided == Rating::Reject) {
        moveToFront(m_rejectedOrdered, photo, RejectedDirty);
        removeURI(m_keptOrdered, uri, KeptDirty);
    } else {
        moveToFront(m_keptOrdered, photo, KeptDirty);
        removeURI(m_rejectedOrdered, uri, RejectedDirty);
    }
    // Reports a changed rating only, not a changed order.
    return changed;
}

// Brings the ratings of all members in line with the reader and returns before touching the rail
// when nothing differs. The reader's signal does not say here which photos changed, so each member
// is compared.
void StackCompareModel::followDecisions()
{
    Changes changes(m_changes);
    const auto focused = m_rail->focusedMember();
    bool changed = false;
    // takeRating() must stay on the left of the ||. On the right it would be skipped once one
    // member had changed, and the remaining members would keep stale ratings.
    for (const auto& member : m_members)
        changed = takeRating(member, false) || changed;
    if (!changed)
        return;
    if (focused) {
        const std::string& uri = focused->uri();
        // A focused photo that now has a rating is also passed as the third argument, which is how
        // it can stay on the rail although it is decided; an unrated one passes null. The uri
        // stays valid through the call because focused shares ownership of the record.
        m_rail->rebuild(uri, false, m_ratings.contains(uri) ? &uri : nullptr);
    } else {
        // While a rated photo slides away nothing is focused; the slide's
        // end focuses the next one.
        m_rail->rebuild(std::nullopt, true);
    }
    refreshFinishedImpl();
}

// Several changes during one hold lead to a single catch-up. The && tests held first, so starting
// a hold again leaves an earlier note in place, and the exchange clears the note before
// followDecisions() runs.
void StackCompareModel::holdDecisions(bool held)
{
    m_decisionsHeld = held;
    if (!held && std::exchange(m_decisionsChangedWhileHeld, false))
        followDecisions();
}

// Call after the reader has the new decision; with nothing focused it does nothing. In the
// animated case the order is rebuild, move on to the next unrated photo, refresh the finished
// flag, then reset the zoom.
void StackCompareModel::focusedPhotoRated(bool animated)
{
    Changes changes(m_changes);
    const auto photo = m_rail->focusedMember();
    if (!photo)
        return;
    // Copied so that the uri can be used after the rebuild without depending on the rail.
    const std::string uri = photo->uri();
    // toFront is set, so giving a photo the rating it already has still brings it to the head of
    // its list.
    takeRating(photo, true);
    // A photo that ended up rated gives no anchor, since the focus is meant to move on. If the
    // reader has no rating for it, the photo itself stays the anchor.
    const std::optional<std::string> anchor = m_ratings.contains(uri) ? std::nullopt : std::optional(uri);
    m_rail->rebuild(anchor, !animated);
    if (animated) {
        m_rail->focusNextUnrated(uri);
        refreshFinishedImpl();
        m_zoom->resetZoom(true);
    } else {
        refreshFinishedImpl();
    }
}

// The counterpart for a cleared rating: the focus stays on the same photo, which is the anchor of
// the rebuild. The reader must already have dropped the decision.
void StackCompareModel::focusedRatingCleared()
{
    Changes changes(m_changes);
    const auto photo = m_rail->focusedMember();
    if (!photo)
        return;
    const std::string uri = photo->uri();
    takeRating(photo, false);
    setStatus(QStringLiteral("Cleared"));
    m_rail->rebuild(uri, false);
    refreshFinishedImpl();
}

void StackCompareModel::restoreRejected(const std::string& uri)
{
    restore(uri, true);
}

void StackCompareModel::restoreKept(const std::string& uri)
{
    restore(uri, false);
}

void StackCompareModel::restore(const std::string& uri, bool rejected)
{
    Changes changes(m_changes);
    const auto photo = member(uri);
    if (!photo)
        return;
    // As the screen showed it until now.
    const auto shown = rating(uri);
    // Tests the rating held here, since the reader may already have the change that is about to be
    // shown. An unrated photo or one from the other list is ignored; when restoring a kept photo,
    // any rating other than Reject qualifies.
    if (!shown || (rejected ? *shown != Rating::Reject : *shown == Rating::Reject))
        return;
    takeRating(photo, false);
    m_rail->rebuild(uri, false);
    m_rail->focus(uri, true);
    // After the focus, which clears the status line, so that it shows.
    setStatus(QStringLiteral("Restored"));
    refreshFinishedImpl();
}

// Shows the state that the reader has after the undo. A photo of another stack is ignored.
void StackCompareModel::undo(const RatingUndoEntry& entry)
{
    Changes changes(m_changes);
    const auto photo = member(entry.assetURI);
    if (!photo)
        return;
    const std::string& uri = photo->uri();
    takeRating(photo, true);
    // If the undo left the photo undecided, it is focused so that it can be rated again. If an
    // earlier rating came back, say Reject after a Keep, the photo only moves to the front of that
    // list and the rail is rebuilt without an anchor.
    if (!m_ratings.contains(uri)) {
        m_rail->rebuild(uri, false);
        m_rail->focus(uri, true);
    } else {
        m_rail->rebuild(std::nullopt, false);
    }
    setStatus(QStringLiteral("Undone"));
    refreshFinishedImpl();
}

// ---- Progress ----

void StackCompareModel::refreshFinished()
{
    Changes changes(m_changes);
    refreshFinishedImpl();
}

// For callers that already hold a Changes scope; refreshFinished() is the same step with a scope
// of its own.
void StackCompareModel::refreshFinishedImpl()
{
    // Looks at m_preferredOrder and ignores the list filter, unlike allMembersRated(). The empty
    // check keeps a stack that has lost its last photo from counting as finished.
    const bool finished = !m_preferredOrder.empty()
        && std::all_of(m_preferredOrder.begin(), m_preferredOrder.end(),
                       [&](const DedupAssetRef& photo) { return m_ratings.contains(photo->uri()); });
    if (finished == m_isFinished)
        return;
    m_isFinished = finished;
    m_changes.mark(FinishedDirty);
}

// Two undecided photos on the rail, three kept and one rejected give "2 left · 3 kept · 1
// rejected". Once the stack is finished, or nothing is left to decide, the first part is dropped.
QString StackCompareModel::decisionSummaryText() const
{
    const auto kept = static_cast<qsizetype>(m_keptOrdered.size());
    const auto rejected = std::count_if(m_members.begin(), m_members.end(), [&](const DedupAssetRef& member) {
        const auto r = rating(member->uri());
        return r && *r == Rating::Reject;
    });
    // A photo decided elsewhere while it was focused stays on the rail, but
    // is no longer left to decide.
    const auto& rail = m_rail->railMembers();
    const auto left = static_cast<qsizetype>(
        std::count_if(rail.begin(), rail.end(), [&](const DedupAssetRef& photo) { return !m_ratings.contains(photo->uri()); }));
    const QString tail = QStringLiteral("%1 kept \u00B7 %2 rejected").arg(kept).arg(rejected);
    if (!m_isFinished && left > 0)
        return QStringLiteral("%1 left \u00B7 ").arg(left) + tail;
    return tail;
}

// ---- Finishing the stack, photos that leave it ----

bool StackCompareModel::allMembersRated() const
{
    // A filtered list may show only part of a stack, so only the everything filter can answer yes
    // here.
    return m_listFilter == kit::BrowserListFilter::everything && !m_members.empty()
        && std::all_of(m_members.begin(), m_members.end(),
                       [&](const DedupAssetRef& member) { return m_ratings.contains(member->uri()); });
}

// Picks up what the reader holds for the members without deciding anything itself, so the
// decisions have to be stored before this call. The rail is then rebuilt with no anchor, unlike in
// followDecisions(), which tries to stay on the focused photo.
void StackCompareModel::finishStack()
{
    Changes changes(m_changes);
    bool changed = false;
    for (const auto& member : m_members)
        changed = takeRating(member, false) || changed;
    if (!changed)
        return;
    m_rail->rebuild(std::nullopt, false);
    refreshFinishedImpl();
}

// Takes photos out of the model only; the reader is not told. All lists that can hold a photo are
// shortened before the rail is rebuilt, so it does not meet one that is gone.
void StackCompareModel::removeMembers(const std::unordered_set<std::string>& uris)
{
    Changes changes(m_changes);
    const auto gone = [&](const DedupAssetRef& asset) { return uris.contains(asset->uri()); };
    // Uris that match nothing in these lists end the call with no bit marked, so a caller may pass
    // a set that also covers other stacks.
    if (std::none_of(m_stackMembers.begin(), m_stackMembers.end(), gone)
        && std::none_of(m_stackRecommended.begin(), m_stackRecommended.end(), gone)
        && std::none_of(m_preferredOrder.begin(), m_preferredOrder.end(), gone))
        return;
    // Read before anything is erased. The anchor can be the uri of a photo that is itself being
    // removed.
    const auto focused = m_rail->focusedMember();
    const std::optional<std::string> anchor = focused ? std::optional(focused->uri()) : std::nullopt;

    std::erase_if(m_stackMembers, gone);
    std::erase_if(m_stackRecommended, gone);
    kit::AssetList stackMembers(m_stackMembers.begin(), m_stackMembers.end());
    kit::AssetList stackRecommended(m_stackRecommended.begin(), m_stackRecommended.end());
    // The stack is built anew from the shortened lists and keeps its kind. The set of recommended
    // uris is derived from the same list and has to follow it.
    m_stack = kit::DuplicateStack(std::move(stackMembers), std::move(stackRecommended), m_stack.kind());
    m_recommendedURIs = uriSet(m_stackRecommended);
    std::erase_if(m_members, gone);
    std::erase_if(m_preferredOrder, gone);
    // Has to come after the erase from m_preferredOrder, so that its front is a photo that
    // remains. With none remaining the best pick becomes null.
    if (m_bestPick && gone(m_bestPick))
        m_bestPick = m_preferredOrder.empty() ? nullptr : m_preferredOrder.front();
    for (const auto& uri : uris)
        if (m_ratings.erase(uri) > 0)
            m_changes.mark(RatingsDirty);
    if (std::erase_if(m_rejectedOrdered, gone) > 0)
        m_changes.mark(RejectedDirty);
    if (std::erase_if(m_keptOrdered, gone) > 0)
        m_changes.mark(KeptDirty);
    m_changes.mark(MembersDirty);
    m_rail->rebuild(anchor, false);
    refreshFinishedImpl();
}

// ---- QML side ----

QStringList StackCompareModel::memberURIs() const
{
    return urisOf(m_members);
}

QStringList StackCompareModel::rejectedURIs() const
{
    return urisOf(m_rejectedOrdered);
}

QStringList StackCompareModel::keptURIs() const
{
    return urisOf(m_keptOrdered);
}

// Unrated photos have no entry, so a missing key means undecided.
QVariantMap StackCompareModel::ratingsMap() const
{
    QVariantMap map;
    // The enum's own value, as QML's Rating names it.
    for (const auto& [uri, value] : m_ratings)
        map.insert(QString::fromStdString(uri), static_cast<int>(value));
    return map;
}

QString StackCompareModel::centerModeRaw() const
{
    const std::string_view raw = rawValue(m_centerMode);
    // The length is passed explicitly because a string_view need not end in a null character.
    return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
}

// An unknown name is logged and leaves the current mode as it is.
void StackCompareModel::setCenterModeRaw(const QString& raw)
{
    const auto mode = stackCenterModeFromRaw(raw.toStdString());
    if (!mode) {
        qWarning("StackCompareModel: unknown centre mode \"%s\"", qPrintable(raw));
        return;
    }
    setCenterMode(*mode);
}

QString StackCompareModel::statusMessageText() const
{
    return m_statusMessage.value_or(QString());
}

// An empty text clears the message. The getter returns an empty string for no message, so the two
// are the same to QML.
void StackCompareModel::setStatusMessageText(const QString& text)
{
    setStatusMessage(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

// Takes the dirty bits and updates the published values before the first signal, so a slot that
// reads the model or causes another change does not make this round's changes count again.
void StackCompareModel::publish()
{
    // Hints first, so the view knows to animate the values that follow.
    const unsigned dirty = m_changes.take();
    const QString focusedURI = m_rail->focusedMemberURI();
    // The focused photo, the summary and the all-rated state have no dirty bit, so they are
    // compared with what was last published.
    const bool focusedChanged = focusedURI != m_publishedFocusedURI;
    m_publishedFocusedURI = focusedURI;
    const QString summary = decisionSummaryText();
    const bool summaryChanged = summary != m_publishedSummary;
    m_publishedSummary = summary;
    const bool allRated = allMembersRated();
    const bool allRatedChanged = allRated != m_publishedAllRated;
    m_publishedAllRated = allRated;

    if (dirty & ZoomResetHint)
        Q_EMIT m_zoom->zoomResetAnimated();
    if (dirty & ZoomHint)
        Q_EMIT m_zoom->zoomAnimated();
    if (dirty & MembersDirty)
        Q_EMIT membersChanged();
    if (dirty & RatingsDirty)
        Q_EMIT ratingsChanged();
    if (dirty & RejectedDirty)
        Q_EMIT rejectedOrderedChanged();
    if (dirty & KeptDirty)
        Q_EMIT keptOrderedChanged();
    if (dirty & RailDirty)
        Q_EMIT m_rail->railMembersChanged();
    if (dirty & FocusIndexDirty)
        Q_EMIT m_rail->focusIndexChanged();
    // Separate from the index: if a photo ahead of the focused one leaves the rail, the index may
    // go from 2 to 1 while the photo stays the same, and only the index is announced.
    if (focusedChanged)
        Q_EMIT m_rail->focusedMemberChanged();
    if (dirty & CenterModeDirty)
        Q_EMIT centerModeChanged();
    if (dirty & ScaleDirty)
        Q_EMIT m_zoom->scaleChanged();
    if (dirty & OffsetDirty)
        Q_EMIT m_zoom->offsetChanged();
    if (dirty & StatusDirty)
        Q_EMIT statusMessageChanged();
    if (dirty & FinishedDirty)
        Q_EMIT isFinishedChanged();
    // Sent near the end, after the signals for the ratings and lists it is derived from.
    if (allRatedChanged)
        Q_EMIT allMembersRatedChanged();
    if (summaryChanged)
        Q_EMIT decisionSummaryTextChanged();
}

} // namespace pq::ui::review
