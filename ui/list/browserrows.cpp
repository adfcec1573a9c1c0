/*
 * Turns groups, scan snapshots, review plans and photos into the rows of one list level, keeping
 * nothing between calls. For a list of groups a status is worked out per group first, from its own
 * snapshot or else from the snapshots lying inside it, and the kit's row builder then takes those
 * statuses by position. For one group with a plan, the plan's stacks and isolated events become
 * rows and the photos left over become single ones; without a plan the status decides between
 * photo rows and one group row. The display order is a separate step, sortRows(), which none of
 * the row functions calls.
 */
#include "ui/list/browserrows.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "decisions/stackdecisionrecord.h"
#include "kit/assetculling.h"
#include "ui/list/uriownerindex.h"

namespace pq::ui::list {

namespace {

using kit::BrowserGroupScanStatus;
using kit::BrowserRow;
using kit::Date;
using kit::DuplicateStack;
using kit::DuplicateStackKind;

std::string dateRangeTitle(Date start, Date end)
{
    return session::GroupScanSnapshot::dateRangeTitle(start, end).toStdString();
}

// The last three uris, last first.
std::vector<std::string> lastThreeReversed(const std::vector<std::string>& uris)
{
    // Shorter lists come back whole: a, b, c, d gives d, c, b, while a, b gives b, a and an empty
    // list stays empty. Without the minimum the end iterator would run past the beginning.
    const std::size_t n = std::min<std::size_t>(3, uris.size());
    return {uris.rbegin(), uris.rbegin() + static_cast<std::ptrdiff_t>(n)};
}

template <class Visit>
void forEachStack(const kit::ReviewPlan& plan, Visit visit)
{
    for (const kit::ReviewCluster& cluster : plan.clusters())
        for (const DuplicateStack& stack : cluster.stacks())
            visit(stack);
}

// Ids are compared by the kit's uri order, not by operator<. Equal ids are not less than each
// other, as the sorts below require.
bool idLess(const std::string& a, const std::string& b)
{
    return kit::AssetCulling::compareUris(a, b) < 0;
}

// The order the kit's row builder gives: latest end date, then larger
// recoverable count, then smaller id.
bool builderOrder(const BrowserRow& a, const BrowserRow& b)
{
    if (a.endDate != b.endDate)
        return a.endDate > b.endDate;
    if (a.recoverableCount != b.recoverableCount)
        return a.recoverableCount > b.recoverableCount;
    return idLess(a.id, b.id);
}

// Every snapshot with photos, filed in an index from uri to snapshot, with
// the number of its distinct uris; made once per call, and only when some
// group has no snapshot of its own.
class SubGroups {
public:
    template <class Scans>
    SubGroups(const Scans& scans, const std::vector<std::string>& current) : m_index(urisIn(scans))
    {
        // The views point into `current`, which is enough because the set is dropped when the
        // constructor ends; what remains of it is the isCurrent flag of each snapshot.
        const std::unordered_set<std::string_view> currentIDs(current.begin(), current.end());
        m_snapshots.reserve(scans.size());
        std::vector<std::string_view> uris;
        for (const auto& [key, snapshot] : scans) {
            if (snapshot.assets.empty())
                continue;
            uris.clear();
            for (const sources::DedupAssetRef& asset : snapshot.assets)
                uris.push_back(asset->uri());
            // inside() uses the owner number as a position in m_snapshots, so every addOwner()
            // needs exactly one push_back after it, in the same order. Snapshots without photos
            // are skipped before both steps to keep the two in line.
            const std::size_t distinct = m_index.addOwner(uris).second;
            // Key and snapshot are kept as pointers into the scans, so the map must stay alive and
            // unchanged for as long as this object is used.
            m_snapshots.push_back({&key, &snapshot, distinct, currentIDs.empty() || currentIDs.contains(key)});
        }
    }

    // The statuses of the snapshots, other than the group's own, whose
    // photos all lie inside the group, each photo counted once: the current
    // ones when there are any, larger before smaller, then by id.
    std::vector<BrowserGroupScanStatus> inside(const kit::BrowserAssetGroup& group)
    {
        std::vector<const Snapshot*> candidates;
        bool anyCurrent = false;
        m_index.visitOverlaps(group.memberAssetURIs, [&](std::uint32_t owner, std::size_t shared) {
            const Snapshot& snapshot = m_snapshots[owner];
            // A snapshot lies inside when the group shares all its distinct uris: with 5 distinct
            // uris and 4 shared, one photo is outside and the snapshot is left out. The distinct
            // count matters, since a uri listed twice in a snapshot would otherwise make the
            // numbers never meet.
            if (shared == snapshot.distinctURIs && *snapshot.key != group.id) {
                candidates.push_back(&snapshot);
                anyCurrent = anyCurrent || snapshot.isCurrent;
            }
        });
        // Snapshots of groups no longer scanned are dropped only when a current one was found.
        // Otherwise they stay, so the group still gets a status from what was scanned before.
        if (anyCurrent)
            std::erase_if(candidates, [](const Snapshot* snapshot) { return !snapshot->isCurrent; });
        // The loop below takes candidates first come, first served, so this order decides which of
        // two overlapping snapshots counts. The key breaks ties because the order in which owners
        // are visited should not influence the result.
        std::sort(candidates.begin(), candidates.end(), [](const Snapshot* a, const Snapshot* b) {
            if (a->distinctURIs != b->distinctURIs)
                return a->distinctURIs > b->distinctURIs;
            return *a->key < *b->key;
        });
        std::vector<BrowserGroupScanStatus> statuses;
        statuses.reserve(candidates.size());
        std::unordered_set<std::string_view> counted;
        for (const Snapshot* candidate : candidates) {
            const sources::DedupAssetList& assets = candidate->snapshot->assets;
            // Single candidates, and the first of several, share nothing yet.
            if (candidates.size() > 1) {
                const bool shares = std::any_of(assets.begin(), assets.end(), [&](const sources::DedupAssetRef& asset) {
                    return counted.contains(asset->uri());
                });
                // Only accepted candidates enter `counted`. With {a, b, c}, {c, d} and {d, e}, the
                // first is taken, the second is skipped for sharing c, and the third is taken
                // because d was never counted.
                if (shares)
                    continue;
                for (const sources::DedupAssetRef& asset : assets)
                    counted.insert(asset->uri());
            }
            statuses.push_back(scanStatus(candidate->snapshot));
        }
        return statuses;
    }

private:
    struct Snapshot {
        const std::string* key;
        const session::GroupScanSnapshot* snapshot;
        std::size_t distinctURIs;
        bool isCurrent;
    };

    template <class Scans>
    static std::size_t urisIn(const Scans& scans)
    {
        // Uris held by several snapshots are counted each time, so this is an upper bound for the
        // distinct uris the index will hold, not their exact number.
        std::size_t count = 0;
        for (const auto& [key, snapshot] : scans)
            count += snapshot.assets.size();
        return count;
    }

    URIOwnerIndex m_index;
    std::vector<Snapshot> m_snapshots;
};

} // namespace

BrowserGroupScanStatus scanStatus(const session::GroupScanSnapshot* snapshot)
{
    if (!snapshot)
        return BrowserGroupScanStatus::unknown();
    using Kind = session::GroupScanPhase::Kind;
    const session::GroupScanPhase& phase = snapshot->phase;
    switch (phase.kind()) {
    case Kind::analyzing:
        return BrowserGroupScanStatus::analyzing(phase.done(), phase.total());
    case Kind::queued:
    case Kind::deferred:
        return BrowserGroupScanStatus::pending();
    case Kind::ready:
        return BrowserGroupScanStatus::ready(snapshot->plan ? snapshot->plan->recoverableCount() : 0,
                                             snapshot->duplicateStackCount());
    case Kind::empty:
        return BrowserGroupScanStatus::empty();
    case Kind::failed:
        return BrowserGroupScanStatus::failed();
    }
    // A phase kind without a case above ends here as unknown, which groupStatusesOf() handles like
    // a missing snapshot: it looks at the snapshots inside the group instead.
    return BrowserGroupScanStatus::unknown();
}

namespace {

// The same for the session's published map and for a plain map.
template <class Scans>
std::vector<BrowserGroupScanStatus> groupStatusesOf(const std::vector<kit::BrowserAssetGroup>& groups,
                                                    const Scans& scans, const std::vector<std::string>& current)
{
    std::vector<BrowserGroupScanStatus> statuses;
    statuses.reserve(groups.size());
    std::optional<SubGroups> subGroups;
    for (const kit::BrowserAssetGroup& group : groups) {
        // Tested before the lookup, so a group of one photo is empty even if a snapshot with its
        // id exists.
        if (group.memberCount() < 2) {
            statuses.push_back(BrowserGroupScanStatus::empty());
            continue;
        }
        const auto own = scans.find(group.id);
        // A missing snapshot and one whose phase maps to unknown look the same from here on; any
        // other status is final for the group, and nothing inside it is consulted.
        const BrowserGroupScanStatus ownStatus = scanStatus(own == scans.end() ? nullptr : &own->second);
        if (ownStatus.kind() != BrowserGroupScanStatus::Case::unknown) {
            statuses.push_back(ownStatus);
            continue;
        }
        if (!subGroups)
            subGroups.emplace(scans, current);
        const std::vector<BrowserGroupScanStatus> inside = subGroups->inside(group);
        if (inside.empty())
            statuses.push_back(scans.empty() ? BrowserGroupScanStatus::unknown() : BrowserGroupScanStatus::empty());
        else
            statuses.push_back(BrowserGroupScanStatus::aggregate(std::nullopt, group.memberCount(), inside));
    }
    // Statuses are kept by id: of two groups with one id, the later's serves
    // both.
    std::unordered_map<std::string_view, std::size_t> lastWithID;
    lastWithID.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i)
        lastWithID.insert_or_assign(groups[i].id, i);
    // The sizes differ only when an id repeats. For the ids A, B, A the map holds A at 2 and B at
    // 1, so position 0 takes the status of position 2. Copying in place works because the last
    // position of an id maps to itself and is never overwritten with another status.
    if (lastWithID.size() != groups.size()) {
        for (std::size_t i = 0; i < groups.size(); ++i)
            statuses[i] = statuses[lastWithID.at(groups[i].id)];
    }
    return statuses;
}

std::vector<BrowserRow> rowsWithStatuses(const std::vector<kit::BrowserAssetGroup>& groups,
                                         const std::vector<BrowserGroupScanStatus>& statuses)
{
    // The builder asks once per group, in order.
    std::size_t next = 0;
    // The id asked for is ignored and the position alone picks the status, so the statuses must be
    // in the order of the groups. A question beyond the end gets unknown instead of reading past
    // the vector.
    return BrowserRow::groupRows(groups, [&](const std::string&) {
        return next < statuses.size() ? statuses[next++] : BrowserGroupScanStatus::unknown();
    });
}

} // namespace

std::vector<BrowserGroupScanStatus> groupStatuses(const std::vector<kit::BrowserAssetGroup>& groups,
                                                  const GroupScans& scans, const std::vector<std::string>& current)
{
    return groupStatusesOf(groups, scans, current);
}

std::vector<BrowserGroupScanStatus> groupStatuses(const std::vector<kit::BrowserAssetGroup>& groups,
                                                  const session::GroupScanMap& scans,
                                                  const std::vector<std::string>& current)
{
    return groupStatusesOf(groups, scans, current);
}

std::vector<BrowserRow> groupRows(const std::vector<kit::BrowserAssetGroup>& groups, const GroupScans& scans,
                                  const std::vector<std::string>& current)
{
    return rowsWithStatuses(groups, groupStatusesOf(groups, scans, current));
}

std::vector<BrowserRow> groupRows(const std::vector<kit::BrowserAssetGroup>& groups, const session::GroupScanMap& scans,
                                  const std::vector<std::string>& current)
{
    return rowsWithStatuses(groups, groupStatusesOf(groups, scans, current));
}

std::string stackRowTitle(DuplicateStackKind kind)
{
    switch (kind) {
    case DuplicateStackKind::burstIdentifier:
        return "Camera burst";
    case DuplicateStackKind::nearDuplicate:
        return "Duplicate Stack";
    case DuplicateStackKind::singleton:
        return "Photo";
    case DuplicateStackKind::isolatedEvent:
        return "Group";
    }
    // Reached only by a value outside the listed kinds; the title is then empty.
    return {};
}

BrowserRow makeStackRow(const kit::AssetList& members)
{
    BrowserRow row;
    std::vector<std::string> uris;
    uris.reserve(members.size());
    for (const kit::AssetRef& member : members)
        uris.push_back(member->uri());
    row.memberAssetURIs = std::move(uris);
    // Reads the uris from the row, because the local vector was moved into it the line before and
    // must not be used any more.
    row.id = kit::BrowserAssetGroup::uriListSignature(row.memberAssetURIs);
    row.kind = BrowserRow::Kind::group;
    row.memberCount = static_cast<std::int64_t>(members.size());
    row.offersManualReview = true;
    // First and last member stand for the start and end of the event, so the members have to come
    // in date order. Without members both dates are the epoch, which also keeps front() and back()
    // from being called on an empty list.
    row.startDate = members.empty() ? Date::epoch() : members.front()->creationDate();
    row.endDate = members.empty() ? row.startDate : members.back()->creationDate();
    row.title = dateRangeTitle(row.startDate, row.endDate);
    row.coverAssetURIs = lastThreeReversed(row.memberAssetURIs);
    row.stackKind = DuplicateStackKind::isolatedEvent;
    return row;
}

std::vector<BrowserRow> stackRows(const kit::ReviewPlan* plan, const sources::DedupAssetList& assets)
{
    std::vector<BrowserRow::StackEntry> summaries;
    std::vector<const DuplicateStack*> isolated;
    // Uris that already have a place in a stack or an isolated event; a photo missing here gets a
    // single row below. The views point into the plan's photos, so the plan must outlive this
    // call.
    std::unordered_set<std::string_view> covered;
    if (plan) {
        forEachStack(*plan, [&](const DuplicateStack& stack) {
            const kit::AssetList& members = stack.members();
            // Isolated events are set aside and get their rows from makeStackRow() after the
            // builder has run. Their photos count as covered whatever the size of the event, so
            // even an event of one photo does not appear a second time as a single row.
            if (stack.kind() == DuplicateStackKind::isolatedEvent) {
                isolated.push_back(&stack);
                for (const kit::AssetRef& member : members)
                    covered.insert(member->uri());
                return;
            }
            // Left before its uris are marked as covered, so the photo of a one-member stack comes
            // back as a single row. The test also guarantees that front() and back() below have a
            // member to return.
            if (members.size() < 2)
                return;
            BrowserRow::StackEntry summary;
            summary.memberURIs.reserve(members.size());
            for (const kit::AssetRef& member : members) {
                summary.memberURIs.push_back(member->uri());
                covered.insert(member->uri());
            }
            // The decision store's stack key: a row and its decision share it.
            summary.id = decisions::stackKeyOfURIs(summary.memberURIs);
            summary.title = stackRowTitle(stack.kind());
            // The first recommended photo is the cover; a stack without a recommendation shows its
            // first member.
            summary.coverURIs = {stack.recommended().empty() ? members.front()->uri()
                                                             : stack.recommended().front()->uri()};
            summary.recoverable = stack.recoverableCount();
            summary.kind = stack.kind();
            summary.start = members.front()->creationDate();
            summary.end = members.back()->creationDate();
            summaries.push_back(std::move(summary));
        });
    }

    // A photo that cannot be read is never part of a stack, not even the
    // whole group offered as one: it stays a row of its own.
    const auto unreadable = std::count_if(assets.begin(), assets.end(),
                                          [](const sources::DedupAssetRef& asset) { return asset->isUnreadable(); });
    // Of three photos with one unreadable, two remain and the offer is made; of two with one
    // unreadable, it is not. The unsigned subtraction cannot wrap, as the unreadable photos are
    // counted from the same list. Isolated events are not in `summaries`, so a plan that holds
    // only those still leads to the offer.
    const bool offersWholeGroup = summaries.empty() && assets.size() - std::size_t(unreadable) >= 2;
    if (offersWholeGroup) {
        kit::AssetList readable;
        readable.reserve(assets.size());
        for (const sources::DedupAssetRef& asset : assets)
            if (!asset->isUnreadable())
                readable.push_back(asset);
        // The order by date is what lets front() and back() serve as start and end below, and the
        // last three uris as the newest covers. At least two photos are present here, by the
        // condition above.
        const kit::AssetList sorted = kit::AssetCulling::sortedByDate(readable);
        BrowserRow::StackEntry manual;
        manual.memberURIs.reserve(sorted.size());
        for (const kit::AssetRef& asset : sorted)
            manual.memberURIs.push_back(asset->uri());
        // The prefix keeps this id apart from that of a real stack with the same members. The loop
        // at the end of this function and BrowserRowView::isManual() recognise the offer by it, so
        // it must change in all places together.
        manual.id = "manual:" + decisions::stackKeyOfURIs(manual.memberURIs);
        manual.title = "Review as stack";
        manual.coverURIs = lastThreeReversed(manual.memberURIs);
        // One photo is assumed to be kept, so five readable photos give 4 recoverable ones.
        manual.recoverable = static_cast<std::int64_t>(sorted.size()) - 1;
        manual.kind = DuplicateStackKind::nearDuplicate;
        manual.start = sorted.front()->creationDate();
        manual.end = sorted.back()->creationDate();
        summaries.push_back(std::move(manual));
    }

    std::vector<BrowserRow::SingleEntry> singles;
    // When the whole group is offered, every readable photo is already in the manual stack and
    // only the unreadable ones are left. `covered` cannot answer that case, because the manual
    // stack's uris are not entered into it.
    for (const sources::DedupAssetRef& asset : assets)
        if ((offersWholeGroup ? asset->isUnreadable() : !covered.contains(asset->uri())))
            singles.push_back({asset->uri(), asset->creationDate()});

    std::vector<BrowserRow> rows = BrowserRow::rows(summaries, singles);
    if (!isolated.empty()) {
        for (const DuplicateStack* stack : isolated)
            rows.push_back(makeStackRow(stack->members()));
        // The event rows were appended behind the builder's rows, so the whole list is put in the
        // builder's order again. Without isolated events that order already holds and the sort is
        // skipped.
        std::stable_sort(rows.begin(), rows.end(), builderOrder);
    }
    for (BrowserRow& row : rows) {
        if (!row.id.starts_with("manual:"))
            continue;
        // Sets the manual offer's fields on the finished row, since the entry passed to the
        // builder carries no review flag or scan state. The maximum keeps the count from going
        // below 0.
        row.recoverableCount = std::max<std::int64_t>(row.memberCount - 1, 0);
        row.isDuplicateContent = false;
        row.isPendingScan = false;
        row.isActivelyAnalyzing = false;
        row.analyzingDone = 0;
        row.analyzingTotal = 0;
        row.offersManualReview = true;
    }
    return rows;
}

std::vector<BrowserRow> rowsInsideGroup(const std::string& id, const sources::DedupAssetList& assets,
                                        const session::GroupScanSnapshot* snapshot,
                                        const BrowserGroupScanStatus& status)
{
    // A plan wins over whatever `status` says, so stacks already found stay visible while the
    // status is, for example, analyzing again.
    if (snapshot && snapshot->plan)
        return stackRows(&*snapshot->plan, assets);
    using Case = BrowserGroupScanStatus::Case;
    // Analysed but without a plan: there are no stacks to show, so the photos come as the manual
    // offer or as single rows.
    if (status.kind() == Case::ready || status.kind() == Case::empty)
        return stackRows(nullptr, assets);

    kit::BrowserAssetGroup group;
    group.id = id;
    std::vector<std::string> uris;
    uris.reserve(assets.size());
    std::vector<Date> dates;
    dates.reserve(assets.size());
    for (const sources::DedupAssetRef& asset : assets) {
        uris.push_back(asset->uri());
        dates.push_back(asset->creationDate());
    }
    group.memberAssetURIs = std::move(uris);
    // A snapshot without a plan still supplies the group's title and dates; only without one are
    // they derived from the photos.
    if (snapshot) {
        group.title = snapshot->title.toStdString();
        group.startDate = snapshot->startDate;
        group.endDate = snapshot->endDate;
    } else {
        group.title = dateRangeTitle(dates.empty() ? Date::epoch() : dates.front(),
                                     dates.empty() ? Date::epoch() : dates.back());
        group.startDate = earliestDate(dates).value_or(Date::epoch());
        group.endDate = dates.empty() ? Date::epoch() : *std::max_element(dates.begin(), dates.end());
    }
    group.coverAssetURIs = lastThreeReversed(group.memberAssetURIs);
    // The list holds one group, so the given status is returned without checking the id.
    return BrowserRow::groupRows({group}, [&status](const std::string&) { return status; });
}

std::vector<BrowserRow> sortRows(std::vector<BrowserRow> rows, bool oldestFirst)
{
    if (oldestFirst) {
        std::stable_sort(rows.begin(), rows.end(), [](const BrowserRow& a, const BrowserRow& b) {
            if (a.startDate != b.startDate)
                return a.startDate < b.startDate;
            if (a.endDate != b.endDate)
                return a.endDate < b.endDate;
            return idLess(a.id, b.id);
        });
    } else {
        std::stable_sort(rows.begin(), rows.end(), [](const BrowserRow& a, const BrowserRow& b) {
            // Rows that end together are told apart by their start: of 1 to 5 May and 3 to 5 May,
            // the second comes first. builderOrder() goes straight from the end date to the
            // recoverable count, so the two orders can differ.
            if (a.endDate != b.endDate)
                return a.endDate > b.endDate;
            if (a.startDate != b.startDate)
                return a.startDate > b.startDate;
            if (a.recoverableCount != b.recoverableCount)
                return a.recoverableCount > b.recoverableCount;
            return idLess(a.id, b.id);
        });
    }
    return rows;
}

std::optional<Date> earliestDate(const std::vector<Date>& dates)
{
    if (dates.empty())
        return std::nullopt;
    Date earliest = dates.front();
    for (const Date& date : dates)
        if (date < earliest)
            earliest = date;
    return earliest;
}

} // namespace pq::ui::list
