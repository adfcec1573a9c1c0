/*
 * Holds groups of photos in the order they are to be analysed and tracks how far they have come.
 * Leaves of the cluster tree become work items, replace() or enqueue() places them, and store()
 * writes a group's working snapshot, adjusts the counters and the active and pending sets, and
 * marks the id as changed. publish() then carries the marked ids into the published map and takes
 * the counts in the same step. The order, its position index, its shared copy and the pending
 * counter belong together: code that changes m_order must bring the other three along.
 */
#include "session/scanqueue.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/core/executors.h"
#include "session/backgroundscan.h"

namespace pq::session {

namespace {

// Nodes of changed groups freed in the publishing turn; more go to a worker.
constexpr std::size_t spentFreedInPlace = 512;

} // namespace

// Newest group first, by end date. A leaf of fewer than two photos is left out, as it has nothing
// to compare. The result holds bare pointers, so the nodes must outlive it.
std::vector<const kit::AssetClusterNode*> ScanQueue::scannableLeaves(const kit::AssetClusterNode& tree)
{
    std::vector<const kit::AssetClusterNode*> leaves;
    for (const kit::AssetClusterNode* leaf : tree.leaves()) {
        if (leaf->assets().size() >= 2)
            leaves.push_back(leaf);
    }
    // A stable sort, so leaves that end at the same moment keep the tree's order and a repeated
    // call gives the same queue.
    std::stable_sort(leaves.begin(), leaves.end(), [](const kit::AssetClusterNode* a, const kit::AssetClusterNode* b) {
        return a->endDate() > b->endDate();
    });
    return leaves;
}

GroupWorkItem ScanQueue::workItem(const kit::AssetClusterNode& leaf)
{
    sources::DedupAssetList assets;
    assets.reserve(leaf.assets().size());
    for (const kit::AssetRef& asset : leaf.assets()) {
        // The session is only ever handed source assets.
        if (auto dedupAsset = std::dynamic_pointer_cast<sources::DedupAsset>(asset))
            assets.push_back(std::move(dedupAsset));
    }
    GroupWorkItem item;
    // The id is made from the list that was kept, and must be made before the list is moved into
    // the item below.
    item.id = GroupScanSnapshot::groupID(assets);
    item.start = leaf.startDate();
    item.end = leaf.endDate();
    item.title = GroupScanSnapshot::dateRangeTitle(item.start, item.end);
    item.assets = std::move(assets);
    return item;
}

GroupWorkItem ScanQueue::workItem(std::string id, sources::DedupAssetList assets, QString title)
{
    GroupWorkItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    // Without photos there is no earliest or latest one to dereference; the dates then stay as the
    // item was constructed.
    if (!assets.empty()) {
        // One pass finds both ends, whatever order the photos come in. The iterators point into
        // assets, so the dates are read before the list is moved away.
        const auto [earliest, latest] = std::minmax_element(
            assets.begin(), assets.end(), [](const sources::DedupAssetRef& a, const sources::DedupAssetRef& b) {
                return a->creationDate() < b->creationDate();
            });
        item.start = (*earliest)->creationDate();
        item.end = (*latest)->creationDate();
    }
    item.assets = std::move(assets);
    return item;
}

GroupScanSnapshot ScanQueue::snapshotOf(const GroupWorkItem& item, GroupScanPhase phase,
                                        std::optional<kit::ReviewPlan> plan)
{
    GroupScanSnapshot snapshot;
    snapshot.id = item.id;
    snapshot.title = item.title;
    snapshot.startDate = item.start;
    snapshot.endDate = item.end;
    snapshot.assets = item.assets;
    snapshot.phase = std::move(phase);
    snapshot.plan = std::move(plan);
    return snapshot;
}

std::shared_ptr<const std::vector<std::string>> ScanQueue::sharedOrder() const
{
    // Built on first demand and kept until the order changes. A change drops or replaces the
    // pointer and leaves the vector alone, so a reader still holding the earlier one sees a
    // consistent old order.
    if (!m_sharedOrder)
        m_sharedOrder = std::make_shared<const std::vector<std::string>>(m_order);
    return m_sharedOrder;
}

const GroupWorkItem* ScanQueue::item(const std::string& id) const
{
    const auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : &it->second;
}

const GroupScanSnapshot* ScanQueue::snapshot(const std::string& id) const
{
    // The working snapshot wins because it may be newer than the last publication. After clear()
    // the working ones are gone, yet a published group is still found here until the next
    // publish().
    if (const auto it = m_snapshots.find(id); it != m_snapshots.end())
        return &it->second;
    if (const auto it = m_published.find(id); it != m_published.end())
        return &it->second;
    return nullptr;
}

std::size_t ScanQueue::prefixSize() const
{
    return std::min<std::size_t>(backgroundScanStartupCap, m_order.size());
}

std::int64_t ScanQueue::terminalCountInPrefix() const
{
    // Counted afresh on demand, since a move within the order can change which groups stand in the
    // prefix. The walk is bounded by the startup cap, not by the size of the queue.
    const std::size_t size = prefixSize();
    std::int64_t count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto it = m_snapshots.find(m_order[i]);
        if (it != m_snapshots.end() && it->second.phase.isFinal())
            ++count;
    }
    return count;
}

ScanQueue::Counts ScanQueue::counts() const
{
    return {.total = std::int64_t(m_order.size()),
            .finished = m_finished,
            .withStacks = m_withStacks,
            .prefixFinished = terminalCountInPrefix(),
            .restored = m_restored};
}

bool ScanQueue::isInPrefix(const std::string& id) const
{
    const auto end = m_order.begin() + std::ptrdiff_t(prefixSize());
    return std::find(m_order.begin(), end, id) != end;
}

// Every id of the order has a working snapshot (replace() and enqueue()
// store one; only clear() drops them, with the order): the sets of active
// and pending ids stand for the snapshots of the order.
bool ScanQueue::hasPending() const
{
    return m_pendingInOrder > 0;
}

bool ScanQueue::hasScannablePending() const
{
    if (m_pendingInOrder == 0)
        return false;
    // Usually the first pending group will do.
    return std::any_of(m_pendingIDs.begin(), m_pendingIDs.end(), [this](const std::string& id) {
        // The pending set can hold ids whose snapshots were kept from an earlier order, so the
        // position is checked before the group counts as work.
        return m_position.count(id) > 0 && isAutoScannable(id);
    });
}

// Finds the active group that stands earliest in the order, leaving out the id in except. With
// active groups at places 7 and 3 the one at 3 is returned, whichever the set yields first.
std::optional<std::string> ScanQueue::firstActive(const std::string& except) const
{
    std::optional<std::string> first;
    std::size_t firstPosition = 0;
    for (const std::string& id : m_activeIDs) {
        if (id == except)
            continue;
        const auto position = m_position.find(id);
        // An active group that is no longer in the order has no place to compare and is passed
        // over.
        if (position == m_position.end())
            continue;
        if (!first || position->second < firstPosition) {
            first = id;
            firstPosition = position->second;
        }
    }
    return first;
}

void ScanQueue::indexOrder()
{
    m_position.clear();
    m_position.reserve(m_order.size());
    // The first place of a repeated id wins: the order a, b, a gives a place 0 and b place 1.
    for (std::size_t i = 0; i < m_order.size(); ++i)
        m_position.try_emplace(m_order[i], i);
    countPendingInOrder();
}

void ScanQueue::countPendingInOrder()
{
    m_pendingInOrder = 0;
    // Walks the index and not the order, so that an id listed twice is counted once.
    for (const auto& [id, position] : m_position)
        m_pendingInOrder += m_pendingIDs.count(id);
}

// Whether the scan may take the group unasked. A group of exactly the maximum size still passes; a
// larger one, one whose key is not scannable, or one with a final result does not. Without a work
// item the id itself serves as the key.
bool ScanQueue::isAutoScannable(const std::string& id) const
{
    const GroupWorkItem* work = item(id);
    if (work && std::int64_t(work->assets.size()) > backgroundScanMaxGroupSize)
        return false;
    if (!isBackgroundScannableGroupID(work ? work->autoScanKey() : id))
        return false;
    if (const auto it = m_snapshots.find(id); it != m_snapshots.end() && it->second.phase.isFinal())
        return false;
    return true;
}

// The sign is +1 when a snapshot begins to count and -1 when it ceases to; the two tests must see
// the same phase both times or the totals drift.
void ScanQueue::countFinished(const GroupScanSnapshot& snapshot, int sign)
{
    if (snapshot.phase.isFinal())
        m_finished += sign;
    if (snapshot.phase.kind() == GroupScanPhase::Kind::ready)
        m_withStacks += sign;
}

// Finished totals cover ids that have a work item, while the active and pending sets follow
// working snapshots whether or not their group is in the order.
void ScanQueue::count(const std::string& id, const GroupScanSnapshot& snapshot, int sign)
{
    if (m_items.count(id))
        countFinished(snapshot, sign);
    if (snapshot.phase.isActive()) {
        if (sign > 0)
            m_activeIDs.insert(id);
        else
            m_activeIDs.erase(id);
    }
    if (snapshot.phase.isPending()) {
        const bool inOrder = m_position.count(id) > 0;
        // The counter moves only when the set really changed and the id has a place, so counting a
        // pending id twice does not raise it twice.
        if (sign > 0 && m_pendingIDs.insert(id).second && inOrder)
            ++m_pendingInOrder;
        else if (sign < 0 && m_pendingIDs.erase(id) > 0 && inOrder)
            --m_pendingInOrder;
    }
}

void ScanQueue::markChanged(ChangedGroupScans::node_type published)
{
    auto placed = m_changed.insert(std::move(published));
    // The id was already marked, and the map hands the node back. Its entry replaces the earlier
    // one, which would otherwise publish an outdated snapshot.
    if (!placed.inserted)
        placed.position->second = std::move(placed.node.mapped());
}

void ScanQueue::store(GroupScanSnapshot snapshot)
{
    // An empty entry makes publish() copy the working snapshot as it stands at that time.
    store(std::move(snapshot), GroupScanMap::Prepared());
}

void ScanQueue::store(GroupScanSnapshot snapshot, GroupScanMap::Prepared published)
{
    // Copied, because the snapshot that owns the text is moved away before the id is last used.
    const std::string id = snapshot.id;
    if (const auto it = m_snapshots.find(id); it != m_snapshots.end()) {
        // The old snapshot is taken out before the new one is counted. In the other order, a group
        // going from one active phase to another would be inserted and then erased from the active
        // set.
        count(id, it->second, -1);
        count(id, snapshot, +1);
        it->second = std::move(snapshot);
    } else {
        count(id, snapshot, +1);
        m_snapshots.emplace(id, std::move(snapshot));
    }
    markChanged(id, std::move(published));
}

bool ScanQueue::holdsSamePhotos(const GroupScanSnapshot& snapshot, const GroupWorkItem& item)
{
    // A group's id names its first and last photo and its count: photos
    // that left and came back between those keep the id.
    return std::equal(snapshot.assets.begin(), snapshot.assets.end(), item.assets.begin(), item.assets.end(),
                      [](const sources::DedupAssetRef& a, const sources::DedupAssetRef& b) { return a->uri() == b->uri(); });
}

// Photos a, b, c and c, a, b match here, whereas holdsSamePhotos() compares place by place and
// refuses them.
bool ScanQueue::holdsPhotosOf(const GroupScanSnapshot& snapshot, const GroupWorkItem& item)
{
    if (snapshot.assets.size() != item.assets.size())
        return false;
    // In any order: the level and the tree may list one group's photos
    // differently.
    std::unordered_set<std::string_view> held;
    held.reserve(snapshot.assets.size());
    for (const sources::DedupAssetRef& asset : snapshot.assets)
        held.insert(asset->uri());
    return std::all_of(item.assets.begin(), item.assets.end(),
                       [&](const sources::DedupAssetRef& asset) { return held.contains(asset->uri()); });
}

bool ScanQueue::isDeferredAs(const GroupScanSnapshot& snapshot, const GroupWorkItem& item)
{
    // A plan, or any difference in title, dates or photos, makes the snapshot one to replace. The
    // photo lists are compared by their own equality, not by uri.
    return snapshot.phase.kind() == GroupScanPhase::Kind::deferred && !snapshot.plan && snapshot.title == item.title
        && snapshot.startDate == item.start && snapshot.endDate == item.end && snapshot.assets == item.assets;
}

// Works from its arguments alone and reads no member of the queue. What it makes is a guess from
// the published state; replace() decides again by the working snapshots and ignores what it does
// not need.
void ScanQueue::prepare(ScanOrder& order, const GroupScanMap& published)
{
    order.prepared.clear();
    order.prepared.resize(order.ids.size());
    // Each part is made in a map of its own and taken out again as a node.
    GroupScanStorage working;
    ChangedGroupScans changed;
    GroupIDSet pending;
    for (std::size_t i = 0; i < order.ids.size(); ++i) {
        // The prepared slot of a shadowed place stays empty: its id gets a snapshot at the later
        // place.
        if (order.shadowed.count(i))
            continue;
        const GroupWorkItem& item = order.items.at(order.ids[i]);
        const auto found = published.find(item.id);
        // A group published past pending, or already deferred with the same content, is likely to
        // be kept by replace(), so making a snapshot for it would be wasted.
        if (found != published.end() && (!found->second.phase.isPending() || isDeferredAs(found->second, item)))
            continue;
        GroupScanSnapshot snapshot = snapshotOf(item, GroupScanPhase::deferred());
        // The entry is made while the snapshot is still whole; the next step moves it into the
        // working node.
        GroupScanMap::Prepared entry(snapshot);
        ScanOrder::Prepared made;
        made.working = working.extract(working.emplace(item.id, std::move(snapshot)).first);
        made.published = changed.extract(changed.emplace(item.id, std::move(entry)).first);
        made.pending = pending.extract(pending.insert(item.id).first);
        order.prepared[i] = std::move(made);
    }
    order.sharedIds = std::make_shared<const std::vector<std::string>>(order.ids);
}

ScanOrder ScanQueue::replace(std::vector<GroupWorkItem> items, Replace how, bool requeueLeftBehind)
{
    return replace(ScanOrder::of(std::move(items)), how, requeueLeftBehind);
}

// Installs a new order and decides group by group whether the working snapshot survives or starts
// again as deferred. The previous ids, items and positions leave in the returned order, so the
// caller chooses where those large containers are freed.
ScanOrder ScanQueue::replace(ScanOrder order, Replace how, bool requeueLeftBehind)
{
    if (how == Replace::fresh) {
        // Marked before they are dropped: publish() erases a marked id that has no working
        // snapshot, so groups missing from the new order vanish from the published map.
        for (const auto& [id, snapshot] : m_snapshots)
            markChanged(id);
        m_snapshots.clear();
        m_finished = 0;
        m_withStacks = 0;
        m_activeIDs.clear();
        m_pendingIDs.clear();
        m_pendingInOrder = 0;
    }
    // Room is made once up front, so that the loop does not rehash the maps again and again while
    // adding groups.
    m_snapshots.reserve(m_snapshots.size() + order.items.size());
    m_changed.reserve(m_changed.size() + order.items.size());
    // The counts over the new order, made along the way: each id once, at
    // the place that stands for its own item.
    std::int64_t finished = 0;
    std::int64_t withStacks = 0;
    std::size_t pendingInOrder = 0;
    for (std::size_t i = 0; i < order.ids.size(); ++i) {
        const std::string& id = order.ids[i];
        const auto shadowed = order.shadowed.find(i);
        const bool isShadowed = shadowed != order.shadowed.end();
        std::optional<ScanOrder::Prepared>* prepared =
            !isShadowed && i < order.prepared.size() && order.prepared[i] ? &order.prepared[i] : nullptr;
        auto existing = m_snapshots.find(id);
        if (existing == m_snapshots.end() && prepared) {
            // A group new to the queue: its deferred snapshot was made
            // ahead. Deferred is pending and neither active nor finished;
            // the counts over the order are set below.
            m_pendingIDs.insert(std::move((*prepared)->pending));
            existing = m_snapshots.insert(std::move((*prepared)->working)).position;
            markChanged(std::move((*prepared)->published));
        } else {
            const GroupWorkItem& item = isShadowed ? shadowed->second : order.items.at(id);
            // A snapshot that is neither pending nor final shows the difference between the modes:
            // regroup keeps it and lets its analysis go on, while registration, which keeps final
            // ones, makes it deferred again.
            bool keep = existing != m_snapshots.end();
            if (keep && how == Replace::regroup)
                keep = !existing->second.phase.isPending();
            else if (keep && how == Replace::registration)
                keep = existing->second.phase.isFinal();
            // A group of the tree is named by its photos: a result of other
            // photos under the same id is no result.
            if (keep && how == Replace::regroup && existing->second.phase.isFinal())
                keep = holdsSamePhotos(existing->second, item);
            // A deferred group given the same photos, title and dates again
            // is no change: a large scope regrouped publishes what moved only.
            if (!keep && existing != m_snapshots.end() && how != Replace::fresh)
                keep = isDeferredAs(existing->second, item);
            if (!keep) {
                // The id already has a node in the working map, so the prepared one cannot be
                // linked in; its contents are moved over instead.
                if (prepared)
                    store(std::move((*prepared)->working.mapped()), std::move((*prepared)->published.mapped()));
                else
                    store(snapshotOf(item, GroupScanPhase::deferred()));
                // store() may have inserted the snapshot, in which case the iterator still says
                // end and must be looked up again before its phase is read.
                existing = m_snapshots.find(id);
            }
        }
        if (isShadowed)
            continue;
        const GroupScanPhase& phase = existing->second.phase;
        finished += phase.isFinal() ? 1 : 0;
        withStacks += phase.kind() == GroupScanPhase::Kind::ready ? 1 : 0;
        pendingInOrder += phase.isPending() ? 1 : 0;
    }
    if (requeueLeftBehind) {
        // The ids are gathered first, so that requeue() does not write to the snapshots while they
        // are being walked.
        std::vector<std::string> leftBehind;
        for (const auto& [id, snapshot] : m_snapshots) {
            if (snapshot.phase.isActive() && !order.items.count(id))
                leftBehind.push_back(id);
        }
        for (const std::string& id : leftBehind)
            requeue(id);
    }
    std::swap(m_order, order.ids);
    // Made by prepare() from these very ids.
    m_sharedOrder = order.sharedIds && order.sharedIds->size() == m_order.size() ? std::move(order.sharedIds) : nullptr;
    std::swap(m_items, order.items);
    std::swap(m_position, order.position);
    // store() has been adjusting these members against the old items and positions during the
    // loop. The totals made over the new order overwrite them.
    m_finished = finished;
    m_withStacks = withStacks;
    m_pendingInOrder = pendingInOrder;
    return order;
}

// Adds one group at the end or refreshes the one already there. The result is nothing for a queued
// group past pending, itemOnly when just the work item was taken, and withSnapshot when a new
// deferred snapshot was stored and awaits publication.
ScanQueue::Enqueued ScanQueue::enqueue(GroupWorkItem item)
{
    // A group named by its photos names its first and last one and its
    // count: a result kept under the id from other photos (some left, others
    // came back between those) is no result for these, and the group waits
    // for its scan. A bucket's id (a day) keeps its result.
    bool restarted = false;
    if (const auto it = m_snapshots.find(item.id); it != m_snapshots.end() && it->second.phase.isFinal()
        && !holdsPhotosOf(it->second, item) && item.id == GroupScanSnapshot::groupID(item.assets)) {
        store(snapshotOf(item, GroupScanPhase::deferred()));
        restarted = true;
    }
    if (m_items.count(item.id)) {
        const auto it = m_snapshots.find(item.id);
        if (it == m_snapshots.end() || !it->second.phase.isPending())
            return Enqueued::nothing;
    }
    if (!m_position.count(item.id)) {
        m_order.push_back(item.id);
        m_sharedOrder.reset();
        m_position.emplace(item.id, m_order.size() - 1);
        // A pending snapshot stored while the id had no place was left out of the counter, so it
        // is added now. A snapshot stored further down finds the place set and is counted by
        // store().
        if (m_pendingIDs.count(item.id))
            ++m_pendingInOrder;
    }
    // A pending snapshot keeps its title, dates and photos; only the work
    // item is refreshed.
    Enqueued done = restarted ? Enqueued::withSnapshot : Enqueued::itemOnly;
    if (!m_snapshots.count(item.id)) {
        store(snapshotOf(item, GroupScanPhase::deferred()));
        done = Enqueued::withSnapshot;
    }
    const std::string id = item.id;
    // Must be asked before the item goes in. Until then count() ignored this id in the finished
    // totals, so the addition below does not count it twice.
    const bool joins = !m_items.count(id);
    m_items.insert_or_assign(id, std::move(item));
    // A finished snapshot kept from before counts once its group is queued.
    if (joins)
        countFinished(m_snapshots.at(id), +1);
    return done;
}

// Puts an active group back to waiting with its title, dates and photos but without a plan. False
// means it was unknown or not active, and nothing changed.
bool ScanQueue::requeue(const std::string& id)
{
    const auto it = m_snapshots.find(id);
    if (it == m_snapshots.end() || !it->second.phase.isActive())
        return false;
    GroupScanSnapshot snapshot = it->second;
    snapshot.phase = GroupScanPhase::deferred();
    snapshot.plan.reset();
    store(std::move(snapshot));
    return true;
}

void ScanQueue::requeueActive()
{
    // Walks the order and not the active set, because requeue() erases from that set as it goes.
    for (const std::string& id : m_order)
        requeue(id);
}

bool ScanQueue::deferQueued()
{
    bool changed = false;
    for (const std::string& id : m_order) {
        // Falls back to the published snapshot when no working one exists. The copy below is made
        // before store(), which may overwrite what the pointer refers to.
        const GroupScanSnapshot* found = snapshot(id);
        if (!found || found->phase.kind() != GroupScanPhase::Kind::queued)
            continue;
        GroupScanSnapshot copy = *found;
        copy.phase = GroupScanPhase::deferred();
        store(std::move(copy));
        changed = true;
    }
    return changed;
}

// With the order a, b, c, d, where c and d are contained and d is the group opened, the order
// becomes d, c, a, b. The result lists the moved groups still pending, in that sequence.
std::optional<std::vector<std::string>> ScanQueue::prioritize(const std::vector<std::string>& memberURIs,
                                                             const std::optional<std::string>& groupID)
{
    const std::unordered_set<std::string> members(memberURIs.begin(), memberURIs.end());
    std::vector<std::string> moved;
    std::vector<std::string> kept;
    for (const std::string& id : m_order) {
        bool contained = groupID && id == *groupID;
        if (!contained) {
            if (const GroupWorkItem* work = item(id)) {
                contained = std::all_of(work->assets.begin(), work->assets.end(), [&](const sources::DedupAssetRef& asset) {
                    return members.count(asset->uri()) > 0;
                });
            }
        }
        (contained ? moved : kept).push_back(id);
    }
    if (groupID) {
        if (const auto it = std::find(moved.begin(), moved.end(), *groupID); it != moved.end())
            std::rotate(moved.begin(), it, it + 1);
    }
    // No value means that no group matched and the order is untouched; an empty list means that
    // groups moved but none of them is pending.
    if (moved.empty())
        return std::nullopt;

    std::vector<std::string> pending;
    for (const std::string& id : moved) {
        if (const auto it = m_snapshots.find(id); it != m_snapshots.end() && it->second.phase.isPending())
            pending.push_back(id);
    }
    moved.insert(moved.end(), kept.begin(), kept.end());
    m_order = std::move(moved);
    m_sharedOrder.reset();
    indexOrder();
    return pending;
}

// Removes the given photos from the work items and snapshots of the order. A group that lost a
// photo, or whose plan stacked one, goes back to deferred under its old id and dates. Both output
// pointers may be null.
bool ScanQueue::dropPhotos(const std::unordered_set<std::string>& uris, std::vector<std::string>* replacedIDs,
                           std::unordered_set<std::string>* unstacked)
{
    auto isGone = [&](const sources::DedupAssetRef& asset) { return uris.count(asset->uri()) > 0; };
    bool replaced = false;
    for (const std::string& id : m_order) {
        // The queue keeps none of them either: a later analysis could
        // otherwise stack one again.
        if (const auto work = m_items.find(id); work != m_items.end())
            std::erase_if(work->second.assets, isGone);
        const auto it = m_snapshots.find(id);
        if (it == m_snapshots.end())
            continue;
        const GroupScanSnapshot& old = it->second;
        bool touched = std::any_of(old.assets.begin(), old.assets.end(), isGone);
        if (old.plan) {
            for (const kit::ReviewCluster& cluster : old.plan->clusters()) {
                for (const kit::DuplicateStack& stack : cluster.stacks()) {
                    const bool broken = std::any_of(stack.members().begin(), stack.members().end(), [&](const kit::AssetRef& member) {
                        return uris.count(member->uri()) > 0;
                    });
                    touched = touched || broken;
                    // The photos that remain of a broken stack are reported: if b leaves the stack
                    // a, b, c, then a and c are added.
                    if (broken && unstacked) {
                        for (const kit::AssetRef& member : stack.members())
                            if (!uris.count(member->uri()))
                                unstacked->insert(member->uri());
                    }
                }
            }
        }
        if (!touched)
            continue;
        // Built field by field, so the plan is left behind. It must be complete before store(),
        // which overwrites the entry that old refers to.
        GroupScanSnapshot snapshot;
        snapshot.id = old.id;
        snapshot.title = old.title;
        snapshot.startDate = old.startDate;
        snapshot.endDate = old.endDate;
        snapshot.assets = old.assets;
        std::erase_if(snapshot.assets, isGone);
        snapshot.phase = GroupScanPhase::deferred();
        store(std::move(snapshot));
        replaced = true;
        if (replacedIDs)
            replacedIDs->push_back(id);
    }
    return replaced;
}

void ScanQueue::clear()
{
    // The marks outlive the snapshots, so the next publish() removes these groups from the
    // published map, which stays as it is until then.
    for (const auto& [id, snapshot] : m_snapshots)
        markChanged(id);
    m_snapshots.clear();
    m_items.clear();
    m_order.clear();
    m_sharedOrder.reset();
    m_finished = 0;
    m_withStacks = 0;
    m_restored = 0;
    m_position.clear();
    m_activeIDs.clear();
    m_pendingIDs.clear();
    m_pendingInOrder = 0;
}

GroupScanChanges ScanQueue::publish()
{
    GroupScanChanges changes;
    changes.ids.reserve(m_changed.size());
    GroupScanMap::Editor editor(m_published);
    // Taken out one by one: the ids move on to the changes uncopied, and
    // the emptied nodes of a large publication are freed on a worker.
    std::vector<ChangedGroupScans::node_type> spent;
    spent.reserve(m_changed.size());
    while (!m_changed.empty()) {
        auto changed = m_changed.extract(m_changed.begin());
        std::string& id = changed.key();
        // An entry made ahead is placed as it is; otherwise the working snapshot is copied in, and
        // an id without one is erased. The id is moved out only after these lookups.
        if (changed.mapped())
            editor.set(std::move(changed.mapped()));
        else if (const auto it = m_snapshots.find(id); it != m_snapshots.end())
            editor.set(id, it->second);
        else
            editor.erase(id);
        changes.ids.push_back(std::move(id));
        spent.push_back(std::move(changed));
    }
    // Up to 512 nodes are freed when the function returns; from 513 on they go to the worker.
    if (spent.size() > spentFreedInPlace) {
        platform::releaseOnWorker(std::move(spent));
    }
    m_published = editor.finish();
    // Taken together with the map, so that the published counts describe the groups published
    // beside them.
    m_publishedCounts = counts();
    changes.scans = m_published;
    return changes;
}

GroupScanChanges ScanQueue::publish(platform::Instant now)
{
    // Only this overload records the time, so a plain publish() does not push back the next
    // throttled one.
    m_lastPublish = now;
    return publish();
}

std::optional<GroupScanChanges> ScanQueue::publishThrottled(platform::Instant now)
{
    // The first call passes, as does one exactly at the interval. When it is too early the marks
    // stay and gather until a later call; nothing here schedules that call.
    if (m_lastPublish && now - *m_lastPublish < publishMinInterval)
        return std::nullopt;
    return publish(now);
}

} // namespace pq::session
