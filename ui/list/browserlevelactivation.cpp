// Opening rows: what a group, stack or single-photo row does when opened,
// the push of a target (an equal target closes and opens again on the next
// turn), the destination the level then owns, and the functions the review
// calls back.
#include "ui/list/browserlevelactivation.h"

#include <algorithm>
#include <unordered_set>

#include "decisions/decisionstate.h"
#include "decisions/reviewdecisionreader.h"
#include "kit/reviewplan.h"
#include "session/pelloquintsession.h"
#include "session/scope/planstackindex.h"
#include "ui/list/browserlevellisting.h"
#include "ui/list/browserlevelmodel.h"
#include "ui/list/browserlevelsource.h"
#include "ui/list/browserlevelpipeline.h"
#include "ui/list/browserlevelstructure.h"
#include "ui/list/reviewqueueitems.h"

namespace pq::ui::list {

using kit::BrowserRow;

namespace {

constexpr std::string_view manualPrefix = "manual:";

// Either the row's flag or the id prefix is enough. The result travels in the stack target and,
// where makeDestination builds the queue item from that target, keeps resolveStack from searching
// the plans.
bool isManualRow(const BrowserRow& row)
{
    return row.offersManualReview || row.id.starts_with(manualPrefix);
}

} // namespace

// ---- Activation.

BrowserLevelActivation::BrowserLevelActivation(BrowserLevelModel& level)
    : QObject(&level)
    , m_level(level)
    , m_planStacks(std::make_unique<session::PlanStackIndex>())
{
}

// Defined here because deleting m_planStacks needs the complete PlanStackIndex type, which this
// file includes.
BrowserLevelActivation::~BrowserLevelActivation() = default;


void BrowserLevelActivation::activate(const BrowserRow& row)
{
    switch (row.kind) {
    case BrowserRow::Kind::group: {
        // A pending group of five photos gives true. One of a single photo gives false, as there
        // is nothing to compare, and activateGroup opens it as a manual stack.
        const bool analyzeNow = row.memberCount >= 2 && row.isPendingScan;
        const bool treatAsAnalyze = m_level.structure()->isLeafPool() || rowSpansWholePool(row);
        activateGroup(row, analyzeNow, treatAsAnalyze);
        return;
    }
    case BrowserRow::Kind::stack:
        push(BrowserNavTarget::Stack{row.id, row.memberAssetURIs, isManualRow(row)});
        return;
    case BrowserRow::Kind::singleton:
        // Manual whatever the row says: a single photo belongs to no planned stack, and
        // resolveStack builds its one-photo stack straight from the library.
        push(BrowserNavTarget::Stack{row.id, row.memberAssetURIs, true});
        return;
    }
}

void BrowserLevelActivation::activateRowID(const QString& rowID)
{
    if (const BrowserRow* row = m_level.listing()->rowWithID(rowID.toStdString())) {
        // Copied because activation reaches the listing again through navTargetDidChange, and a
        // pointer into its rows need not outlive a change there.
        const BrowserRow copy = *row;
        activate(copy);
    }
}

void BrowserLevelActivation::activateGroupRowID(const QString& rowID)
{
    const BrowserRow* row = m_level.listing()->rowWithID(rowID.toStdString());
    if (!row || row->kind != BrowserRow::Kind::group)
        return;
    const BrowserRow copy = *row;
    activateGroup(copy, copy.memberCount >= 2 && copy.isPendingScan,
                  m_level.structure()->isLeafPool() || rowSpansWholePool(copy));
}

void BrowserLevelActivation::openStackRowID(const QString& rowID)
{
    const BrowserRow* row = m_level.listing()->rowWithID(rowID.toStdString());
    // The counterpart of activateGroupRowID: group rows and unknown ids are ignored, stack and
    // single-photo rows go through activate.
    if (!row || row->kind == BrowserRow::Kind::group)
        return;
    const BrowserRow copy = *row;
    activate(copy);
}

// The first case that fits wins: one photo opens as a manual stack, then a cascade opens a child
// axis, then the analyse case scans or opens by hand, and last the group opens as a stack or a
// level. A pending group of 12 in a leaf pool that does not cascade is prioritised and scanned,
// and nothing is pushed.
void BrowserLevelActivation::activateGroup(const BrowserRow& group, bool analyzeNow, bool treatAsAnalyze)
{
    if (group.memberCount == 1) {
        push(BrowserNavTarget::Stack{group.id, group.memberAssetURIs, true});
        return;
    }
    // Comes ahead of the branches, so the group moves up in the scan order whether it is then
    // drilled into, analysed or opened.
    if (group.memberCount >= 2)
        m_level.session()->scan().prioritizeGroup(group.memberAssetURIs, group.id);
    // One photo has returned already, so the count test here keeps out only groups without
    // members.
    if (m_level.structure()->allowsCascade() && group.memberCount >= 2) {
        if (const auto child = kit::drillDownAxis(m_level.structure()->paintedAxis())) {
            // The closing false becomes the child level's allowsCascade, so a cascade goes one
            // level deep.
            push(BrowserNavTarget::Group{group.id, group.title, group.memberAssetURIs, *child, false});
            return;
        }
    }
    const bool manual = group.memberCount >= 2 && group.offersManualReview;
    if (treatAsAnalyze) {
        if (analyzeNow) {
            // The second argument is the rescan flag, as in rescanGroup; it is false because the
            // row is still waiting for its first scan.
            m_level.session()->scan().requestIntentScan(group.id, false);
            m_level.pipeline()->scheduleStatusPatch(true);
        } else if (manual) {
            push(BrowserNavTarget::Stack{group.id, group.memberAssetURIs, true});
        }
        // A group that is neither pending nor manual ends here with no push, so the open
        // destination and the last pushed row stay as they were.
        return;
    }
    // Outside the analyse case a group without manual review opens as a level on the axis now
    // painted. A group with no members takes this way too, since manual needs at least two.
    if (manual)
        push(BrowserNavTarget::Stack{group.id, group.memberAssetURIs, true});
    else
        push(BrowserNavTarget::Group{group.id, group.title, group.memberAssetURIs, m_level.structure()->paintedAxis(),
                                     false});
}

bool BrowserLevelActivation::rowSpansWholePool(const BrowserRow& row) const
{
    // Comparing counts first spares building two sets for most rows. A count below 1 is refused,
    // so an empty row does not span an empty pool.
    if (row.kind != BrowserRow::Kind::group || row.memberCount < 1
        || row.memberCount != static_cast<std::int64_t>(m_level.poolAssets().size()))
        return false;
    std::unordered_set<std::string_view> pool;
    pool.reserve(m_level.poolAssets().size());
    for (const sources::DedupAssetRef& asset : m_level.poolAssets())
        pool.insert(asset->uri());
    std::unordered_set<std::string_view> members(row.memberAssetURIs.begin(), row.memberAssetURIs.end());
    // Compared as sets, so order does not matter: with the pool a, b, c the row c, a, b spans it,
    // while a, b, d passes the count test and fails here.
    return members == pool;
}

bool BrowserLevelActivation::rowSpansWholePool(const QString& rowID) const
{
    const BrowserRow* row = m_level.listing()->rowWithID(rowID.toStdString());
    return row && rowSpansWholePool(*row);
}

bool BrowserLevelActivation::treatsGroupActivationAsAnalyze(const QString& rowID) const
{
    const BrowserRow* row = m_level.listing()->rowWithID(rowID.toStdString());
    if (!row || row->kind != BrowserRow::Kind::group)
        return false;
    // The same test activate hands on as treatAsAnalyze. It does not look at the one-photo and
    // cascade cases, which activateGroup settles before it uses the flag.
    return m_level.structure()->isLeafPool() || rowSpansWholePool(*row);
}

// ---- Push and pop.

void BrowserLevelActivation::push(const BrowserNavTarget& target)
{
    // The row id is recorded before the target changes, so whoever hears navTargetChanged already
    // finds the new id.
    const std::string& id = target.isGroup() ? target.group()->id : target.stack()->id;
    if (m_lastPushedRowID != id) {
        m_lastPushedRowID = id;
        Q_EMIT lastPushedRowIDChanged();
    }
    // The whole target is compared, not just the id: the same row with other members is a
    // different target and replaces the old one at once.
    if (m_navTarget && *m_navTarget == target) {
        // Close the destination now and present it afresh on the next turn,
        // unless another push or a pop comes first.
        setNavTarget(std::nullopt);
        // Read after the close, which itself raised the token. If the close made it 8, a push or
        // pop before the queued call makes it 9, and the call then finds 9 against its 8 and does
        // nothing.
        const std::uint64_t token = m_pushToken;
        const QPointer<BrowserLevelActivation> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, token, target] {
                if (self && !self->m_level.isRetired() && self->m_pushToken == token)
                    self->setNavTarget(target);
            },
            Qt::QueuedConnection);
        return;
    }
    setNavTarget(target);
}

// Reached from the hand-off's own onFinishedQueue, so the hand-off must survive this call;
// dropDestination defers its deletion.
void BrowserLevelActivation::finishReviewQueue()
{
    setNavTarget(std::nullopt);
}

// Builds the one object the current target needs, a child level or a review hand-off. It expects
// both pointers to be clear, which setNavTarget ensures by calling dropDestination first.
void BrowserLevelActivation::makeDestination()
{
    if (!m_navTarget)
        return;
    if (const BrowserNavTarget::Group* group = m_navTarget->group()) {
        BrowserLevelModel::Inputs inputs;
        inputs.poolAssets = m_level.library().assetsForURIs(group->memberURIs);
        inputs.title = group->title;
        inputs.isRoot = false;
        inputs.initialAxis = group->childAxis;
        inputs.pathKey = group->id;
        inputs.inheritedContinuation = continuationGroups(group->id);
        // This level's remaining groups come before the inherited ones: with B and C left here and
        // X inherited, the child continues with B, C, X.
        inputs.inheritedContinuation.insert(inputs.inheritedContinuation.end(),
                                            m_level.inheritedContinuation().begin(),
                                            m_level.inheritedContinuation().end());
        inputs.allowsCascade = group->childAllowsCascade;
        m_childLevel = new BrowserLevelModel(m_level.environment(), std::move(inputs), &m_level, &m_level);
        return;
    }
    const BrowserNavTarget::Stack& stack = *m_navTarget->stack();
    const ListOptions* options = m_level.options();
    const kit::BrowserListFilter filter = options ? options->listFilter() : ListOptions::defaultListFilter;
    review::ReviewHandOff::Inputs inputs;
    const bool duplicatesOnly = filter == kit::BrowserListFilter::duplicatesOnly;
    inputs.items = queueItems(kit::BrowserRowFilter::rows(m_level.listing()->allRowValues(), duplicatesOnly));
    const bool listed = std::any_of(inputs.items.begin(), inputs.items.end(),
                                    [&](const review::StackQueueItem& item) { return item.id == stack.id; });
    // The filter may hide the opened stack, or its row may have gone. It is then added at the end,
    // so startID names an item of the queue in either case.
    if (!listed)
        inputs.items.push_back(review::StackQueueItem{stack.id, stack.memberURIs, stack.manual, std::nullopt});
    inputs.startID = stack.id;
    // The rails show the level's group, as they show a continuation
    // group's after an advance, whatever the filter hides.
    inputs.groupMemberURIs.reserve(m_level.poolAssets().size());
    for (const sources::DedupAssetRef& asset : m_level.poolAssets())
        inputs.groupMemberURIs.push_back(asset->uri());
    inputs.pendingGroups = continuationGroups(stack.id);
    inputs.pendingGroups.insert(inputs.pendingGroups.end(), m_level.inheritedContinuation().begin(),
                                m_level.inheritedContinuation().end());
    // The review may outlive the level (its screen closes later): each
    // function answers nothing once the level is gone.
    const QPointer<BrowserLevelActivation> self(this);
    inputs.continuationItems = [self](const review::StackQueueContinuationGroup& group) {
        return self ? self->continuationItems(group) : std::vector<review::StackQueueItem>{};
    };
    inputs.isDecided = [self](const review::StackQueueItem& item) {
        return self ? self->isStackItemDecided(item) : false;
    };
    inputs.resolveStack = [self](const review::StackQueueItem& item) -> std::optional<kit::DuplicateStack> {
        return self ? self->resolveStack(item) : std::nullopt;
    };
    inputs.onFinishedQueue = [self] {
        if (self)
            self->finishReviewQueue();
    };
    // The value read at the top, the same one the items were filtered by, so the hand-off and its
    // first queue agree.
    inputs.listFilter = filter;
    inputs.session = m_level.session();
    inputs.services = m_level.environment().reviewServices;
    m_reviewHandOff = new review::ReviewHandOff(std::move(inputs), &m_level);
    // Files that go while the review is open (deleted, moved away) leave the
    // loaded photos; the screen must not keep offering them.
    connect(&m_level.library(), &BrowserLevelSource::assetsChanged, m_reviewHandOff, &review::ReviewHandOff::photosChanged);
}

// ---- Navigation state.

void BrowserLevelActivation::setNavTarget(std::optional<BrowserNavTarget> target)
{
    // Raised even when the target is unchanged. After push has closed an equal target there is
    // none, so a pop in that gap changes nothing below, yet it must still cancel the queued
    // reopening.
    ++m_pushToken;
    if (target == m_navTarget)
        return;
    // The order matters: the old destination goes while its target still stands, makeDestination
    // reads the new target, and the signal comes last so that listeners find the destination
    // ready.
    dropDestination();
    m_navTarget = std::move(target);
    makeDestination();
    Q_EMIT navTargetChanged();
    m_level.listing()->navTargetDidChange();
}

void BrowserLevelActivation::dropDestination()
{
    if (m_childLevel) {
        m_childLevel->retire();
        m_childLevel = nullptr;
    }
    if (m_reviewHandOff) {
        // The review may be inside one of its own calls (its queue ran out).
        m_reviewHandOff->deleteLater();
        m_reviewHandOff = nullptr;
    }
}

QString BrowserLevelActivation::navTargetKind() const
{
    if (!m_navTarget)
        return {};
    return m_navTarget->isGroup() ? QStringLiteral("group") : QStringLiteral("stack");
}

QString BrowserLevelActivation::navTargetIdentity() const
{
    return m_navTarget ? QString::fromStdString(m_navTarget->identity()) : QString();
}

// ---- What the review calls back.

std::vector<review::StackQueueContinuationGroup> BrowserLevelActivation::continuationGroups(
    const std::string& afterRowID) const
{
    const ListOptions* options = m_level.options();
    const kit::BrowserListFilter filter = options ? options->listFilter() : ListOptions::defaultListFilter;
    const std::vector<BrowserRow> rows =
        kit::BrowserRowFilter::rows(m_level.listing()->allRowValues(), filter == kit::BrowserListFilter::duplicatesOnly);
    auto next = std::find_if(rows.begin(), rows.end(), [&](const BrowserRow& row) { return row.id == afterRowID; });
    // Starts after the given row, or from the top when the id is not among the filtered rows: from
    // A, B, C, the id B leaves only C, while an absent id leaves all three to be tested.
    next = next == rows.end() ? rows.begin() : next + 1;
    std::vector<review::StackQueueContinuationGroup> groups;
    for (; next != rows.end(); ++next) {
        const BrowserRow& row = *next;
        // Leaves out groups with fewer than two photos, those reviewed by hand, and a group that
        // equals the pool, which would bring the same photos round again.
        if (row.kind == BrowserRow::Kind::group && row.memberCount >= 2 && !row.offersManualReview
            && !rowSpansWholePool(row))
            groups.push_back({row.id, row.title, row.memberAssetURIs});
    }
    return groups;
}

std::vector<review::StackQueueItem> BrowserLevelActivation::continuationItems(
    const review::StackQueueContinuationGroup& group) const
{
    const std::optional<session::GroupScanSnapshot> snapshot = m_level.session()->scanSnapshot(group.id);
    const sources::DedupAssetList photos = m_level.library().assetsForURIs(group.memberURIs);
    const ListOptions* options = m_level.options();
    const bool oldestFirst = options && options->sortOldestFirst();
    const bool duplicatesOnly = options && options->listFilter() == kit::BrowserListFilter::duplicatesOnly;
    // Qualified with list:: because this member function hides the namespace function of the same
    // name. A group without a snapshot is passed on as null.
    return list::continuationItems(group, snapshot ? &*snapshot : nullptr, photos, oldestFirst, duplicatesOnly);
}

bool BrowserLevelActivation::isStackItemDecided(const review::StackQueueItem& item) const
{
    // The store's decision on the stack as a whole is asked first; failing that, a stack still
    // counts as decided once each of its photos is ranked.
    if (m_level.decisions().isStackDecided(item.memberURIs))
        return true;
    // Needed because all_of over no elements is true, which would make an empty stack decided.
    if (item.memberURIs.empty())
        return false;
    return std::all_of(item.memberURIs.begin(), item.memberURIs.end(),
                       [this](const std::string& uri) { return m_level.isAssetRanked(uri); });
}

std::optional<kit::DuplicateStack> BrowserLevelActivation::resolveStack(const review::StackQueueItem& item) const
{
    // Tries three sources in turn: a lone photo from the library, the session's plans, and a
    // manual stack of the members still in the library. A lone photo the library no longer holds
    // falls through and ends as no stack.
    if (item.memberURIs.size() == 1) {
        if (sources::DedupAssetRef photo = m_level.library().assetForURI(item.memberURIs.front())) {
            const kit::AssetList only{photo};
            return kit::DuplicateStack(only, only, kit::DuplicateStackKind::singleton);
        }
    }
    if (!item.manual) {
        // The index is brought up to the session's present scans before each search, so a stack
        // planned since the last call can be found.
        m_planStacks->update(m_level.session()->groupScans());
        if (const kit::DuplicateStack* stack = m_planStacks->find(item.memberURIs))
            return *stack;
    }
    const sources::DedupAssetList photos = m_level.library().assetsForURIs(item.memberURIs);
    // Members may have left the library: of three photos with two gone, one remains, which makes
    // no stack to compare.
    if (photos.size() < 2)
        return std::nullopt;
    const kit::AssetList members(photos.begin(), photos.end());
    // The marks come from the decisions already in the store, so a manual stack opens with the
    // choices made on its photos.
    return kit::DuplicateStack::manual(members, decisions::marksOf(m_level.decisions().liveAssetDecisions(), members));
}

// A group row answers with its own id, or none below two photos. Stack and single-photo rows
// belong to the level's own group: its leaf id where there is one, otherwise the id derived from
// the pool's photos.
std::optional<std::string> BrowserLevelActivation::groupID(const BrowserRow& row) const
{
    if (row.kind == BrowserRow::Kind::group) {
        if (row.memberCount < 2)
            return std::nullopt;
        return row.id;
    }
    if (!m_level.structure()->leafGroupID().empty())
        return m_level.structure()->leafGroupID();
    return session::GroupScanSnapshot::groupID(m_level.poolAssets());
}

QString BrowserLevelActivation::groupIDForRowID(const QString& rowID) const
{
    const BrowserRow* row = m_level.listing()->rowWithID(rowID.toStdString());
    if (!row)
        return {};
    // An empty string stands for both an unknown row and a row without a group to scan.
    return QString::fromStdString(groupID(*row).value_or(std::string()));
}

void BrowserLevelActivation::rescanGroup(const BrowserRow& row, const std::string& groupID)
{
    // A pending group row has no finished scan to repeat, so it asks for a first one. Other rows,
    // stacks included, ask for the group to be scanned again.
    const bool rescan = !(row.kind == BrowserRow::Kind::group && row.isPendingScan);
    m_level.session()->scan().requestIntentScan(groupID, rescan);
    m_level.pipeline()->scheduleStatusPatch(true);
}

void BrowserLevelActivation::rescanRowID(const QString& rowID)
{
    const BrowserRow* row = m_level.listing()->rowWithID(rowID.toStdString());
    if (!row)
        return;
    const BrowserRow copy = *row;
    if (const auto id = groupID(copy))
        rescanGroup(copy, *id);
}

} // namespace pq::ui::list
