/*
 * Walks a list of stacks by index and lengthens it on demand: when advance() or move() would run
 * past the end, pullNextGroup() takes the next pending group and appends its items. m_itemGroups
 * runs parallel to m_items and holds each item's group id, empty for the stacks given at the
 * start, so both must grow together. Scopes for a group's photos are built on first use and cached
 * until the lists change. Items are never removed, only their photos, so an index keeps its
 * meaning.
 */
#include "ui/review/stackreviewqueue.h"

#include <algorithm>

namespace pq::ui::review {

StackReviewQueue::StackReviewQueue(std::vector<StackQueueItem> items, std::optional<std::string> startID,
                                   std::vector<StackQueueContinuationGroup> pendingGroups,
                                   ContinuationItems continuationItems, IsDecided isDecided, QObject* parent)
    : QObject(parent)
    , m_items(std::move(items))
    , m_pendingGroups(std::move(pendingGroups))
    , m_continuationItems(std::move(continuationItems))
    , m_isDecided(std::move(isDecided))
{
    // One empty group id for each starting item, which keeps the two lists the same length.
    m_itemGroups.resize(m_items.size());
    if (startID) {
        const auto found = std::find_if(m_items.begin(), m_items.end(),
                                        [&](const StackQueueItem& item) { return item.id == *startID; });
        // An unknown start id is ignored and the index keeps its initial value.
        if (found != m_items.end())
            m_index = static_cast<int>(found - m_items.begin());
    }
}

StackReviewQueue::~StackReviewQueue() = default;

std::optional<StackQueueItem> StackReviewQueue::current() const
{
    if (m_index < 0 || m_index >= count())
        return std::nullopt;
    return m_items[static_cast<std::size_t>(m_index)];
}

std::optional<std::string> StackReviewQueue::currentGroupID() const
{
    // An empty group id marks a starting item, which belongs to no continuation group.
    if (m_index < 0 || m_index >= count() || m_itemGroups[static_cast<std::size_t>(m_index)].empty())
        return std::nullopt;
    return m_itemGroups[static_cast<std::size_t>(m_index)];
}

// Returns true when a group was taken off the list, even if it brought no items, and false when
// there is none left to take. Callers therefore loop until the list is long enough or this returns
// false.
bool StackReviewQueue::pullNextGroup()
{
    if (m_pendingGroups.empty() || !m_continuationItems)
        return false;
    // Taken off before its items are asked for: a group is pulled once.
    const StackQueueContinuationGroup group = m_pendingGroups.front();
    m_pendingGroups.erase(m_pendingGroups.begin());
    Q_EMIT pendingGroupsChanged();

    std::vector<StackQueueItem> pulled = m_continuationItems(group);
    if (pulled.empty())
        return true;
    m_groupMembers.insert_or_assign(group.id, group.memberURIs);
    // A group id pulled a second time has just had its member list replaced, and a cached scope
    // would still hold the old photos.
    m_groupScopes.clear();
    for (StackQueueItem& item : pulled) {
        item.groupTitle = group.title;
        m_items.push_back(std::move(item));
        m_itemGroups.push_back(group.id);
    }
    Q_EMIT itemsChanged();
    // The index has not moved, but if it stood just past the old end, current() now has a value.
    // Listeners run here, before advance() or move() sets the new index.
    Q_EMIT currentChanged();
    return true;
}

// For a starting item the group id is empty, so this gathers the photos of all starting items. A
// photo named both by the group's list and by an item appears twice in the result.
std::vector<std::string> StackReviewQueue::currentGroupMemberURIs() const
{
    if (m_index < 0 || m_index >= count())
        return {};
    const std::string& group = m_itemGroups[static_cast<std::size_t>(m_index)];
    std::vector<std::string> uris;
    if (const auto found = m_groupMembers.find(group); found != m_groupMembers.end())
        uris = found->second;
    // The items' own photos too: a continuation group's rows may hold
    // photos its list did not name.
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_itemGroups[i] == group)
            uris.insert(uris.end(), m_items[i].memberURIs.begin(), m_items[i].memberURIs.end());
    }
    return uris;
}

std::shared_ptr<const rails::RailsScope> StackReviewQueue::currentGroupScope(const std::vector<std::string>& members) const
{
    if (m_index < 0 || m_index >= count())
        return rails::RailsScope::make(members);
    // The reference points into the cache: a missing entry is created as null and filled below, so
    // later calls for the same group share one scope.
    std::shared_ptr<const rails::RailsScope>& scope = m_groupScopes[m_itemGroups[static_cast<std::size_t>(m_index)]];
    if (!scope)
        scope = rails::RailsScope::make(currentGroupMemberURIs());
    if (std::all_of(members.begin(), members.end(), [&](const std::string& uri) { return scope->contains(uri); }))
        return scope;
    // A stack with photos its group's lists do not name: its own scope.
    std::vector<std::string> uris = scope->uris();
    // The widened scope is returned without being cached, so the group's other stacks keep the
    // shared one.
    uris.insert(uris.end(), members.begin(), members.end());
    return rails::RailsScope::make(std::move(uris));
}

void StackReviewQueue::dropPhotos(const std::unordered_set<std::string>& uris)
{
    // The cached scopes were built from the lists about to shrink, and the next request builds
    // them anew.
    m_groupScopes.clear();
    const auto gone = [&](const std::string& uri) { return uris.contains(uri); };
    // An item left without photos stays in the list, since removing it would shift the index and
    // the parallel group ids.
    for (StackQueueItem& item : m_items)
        std::erase_if(item.memberURIs, gone);
    for (auto& [id, members] : m_groupMembers)
        std::erase_if(members, gone);
    for (StackQueueContinuationGroup& group : m_pendingGroups)
        std::erase_if(group.memberURIs, gone);
    // Rating undo entries go as well, so that undo does not reach for a photo that is gone.
    for (const std::string& uri : uris)
        m_undoStack.removeRatings(uri);
}

// The index is not checked against the list; current() answers with nothing when it lies outside.
void StackReviewQueue::setIndex(int index)
{
    if (m_index == index)
        return;
    m_index = index;
    Q_EMIT indexChanged();
    Q_EMIT currentChanged();
}

// Goes to the next item not yet decided. From index 2 of 3 items, with a next group of two whose
// first is decided, the candidate passes 3 and lands on 4. When nothing is left the index stays
// where it was, though groups pulled on the way remain in the list.
bool StackReviewQueue::advance()
{
    int candidate = m_index + 1;
    for (;;) {
        // Loops because a pulled group may bring no items. The check runs again after each decided
        // item, as skipping can reach the end once more.
        while (candidate >= count())
            if (!pullNextGroup())
                return false;
        if (m_isDecided && m_isDecided(m_items[static_cast<std::size_t>(candidate)])) {
            ++candidate;
            continue;
        }
        setIndex(candidate);
        return true;
    }
}

// Looks only among items already in the list, without pulling groups, and accepts decided ones.
bool StackReviewQueue::select(const std::string& id)
{
    const auto found = std::find_if(m_items.begin(), m_items.end(), [&](const StackQueueItem& item) { return item.id == id; });
    if (found == m_items.end())
        return false;
    setIndex(static_cast<int>(found - m_items.begin()));
    return true;
}

// Only the sign of delta counts: -3 goes back one item just as -1 does. Unlike advance(), it stops
// on decided items too.
bool StackReviewQueue::move(int delta)
{
    if (delta < 0) {
        if (m_index < 1)
            return false;
        setIndex(m_index - 1);
        return true;
    }
    if (delta == 0)
        return false;
    while (m_index + 1 >= count())
        if (!pullNextGroup())
            return false;
    setIndex(m_index + 1);
    return true;
}

void StackReviewQueue::setPendingFocusURI(std::optional<std::string> uri)
{
    if (m_pendingFocusURI == uri)
        return;
    m_pendingFocusURI = std::move(uri);
    Q_EMIT pendingFocusURIChanged();
}

QString StackReviewQueue::currentIDText() const
{
    const auto item = current();
    return item ? QString::fromStdString(item->id) : QString();
}

QString StackReviewQueue::currentGroupIDText() const
{
    return QString::fromStdString(currentGroupID().value_or(std::string()));
}

QString StackReviewQueue::pendingFocusURIText() const
{
    return m_pendingFocusURI ? QString::fromStdString(*m_pendingFocusURI) : QString();
}

void StackReviewQueue::setPendingFocusURIText(const QString& uri)
{
    // Empty text stands for no pending photo, matching what pendingFocusURIText() returns for
    // none.
    setPendingFocusURI(uri.isEmpty() ? std::nullopt : std::optional<std::string>(uri.toStdString()));
}

} // namespace pq::ui::review
