/*
 * Keeps the groups shown at the root of a scope in step with the chosen regroup axis. A choice
 * sets the axis at once and starts a task, which shows groups from the scope tree, a cached
 * partition, or stored groups followed by a fresh partition. Slow work runs on workers, and its
 * result is applied on the main thread only while the scope tree generation, and for the groups
 * also the axis, are still those it began with. The axis chosen and the axis painted are separate,
 * since the groups on screen may lag behind the choice.
 */
#include "session/scope/rootregrouping.h"

#include <utility>

#include "kit/browsergroups.h"
#include <qcoro/qcorofuture.h>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "session/catalogfront.h"
#include "session/pelloquintsession.h"
#include "session/groupbypreferences.h"
#include "session/scope/libraryscope.h"

namespace pq::session {

using kit::BrowserRegroupAxis;

namespace {

std::optional<QString> axisTitle(BrowserRegroupAxis axis)
{
    const std::string_view title = kit::title(axis);
    return QString::fromUtf8(title.data(), qsizetype(title.size()));
}

std::string selectedScopeID(const LibraryScope& scope)
{
    return scope.selectedScope().id().toStdString();
}

} // namespace

RootRegrouping::RootRegrouping(LibraryScope& model, ScopeHost& host)
    : m_model(model)
    , m_host(host)
{
}

void RootRegrouping::setRootBrowserGroups(GroupList value)
{
    setSharedRootBrowserGroups(std::make_shared<const GroupList>(std::move(value)));
}

// The new list is in place before the signal goes out, so a slot reading it sees the new groups.
void RootRegrouping::setSharedRootBrowserGroups(std::shared_ptr<const GroupList> value)
{
    std::shared_ptr<const GroupList> replaced = std::exchange(m_rootBrowserGroups, std::move(value));
    // A large list is freed off the main thread when nothing else holds it.
    if (replaced && replaced->size() >= 64)
        platform::runDetached(platform::TaskPriority::utility, [doomed = std::move(replaced)] {});
    Q_EMIT rootBrowserGroupsChanged();
}

// Sets the value and signals, nothing more: remembering the choice and regrouping the photos are
// left to the callers.
void RootRegrouping::assignRootRegroupAxis(BrowserRegroupAxis value)
{
    m_rootRegroupAxis = value;
    Q_EMIT rootRegroupAxisChanged();
}

void RootRegrouping::setRootPaintedAxis(BrowserRegroupAxis value)
{
    m_rootPaintedAxis = value;
    Q_EMIT rootPaintedAxisChanged();
}

void RootRegrouping::setIsPartitioningAxis(bool value)
{
    m_isPartitioningAxis = value;
    Q_EMIT isPartitioningAxisChanged();
}

void RootRegrouping::setPartitioningAxisTitle(std::optional<QString> value)
{
    m_partitioningAxisTitle = std::move(value);
    Q_EMIT partitioningAxisTitleChanged();
}

QString RootRegrouping::rootRegroupAxisRaw() const
{
    const std::string_view raw = kit::rawValue(m_rootRegroupAxis);
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

// A string that names no axis is ignored and the current axis stays.
void RootRegrouping::setRootRegroupAxisRaw(const QString& raw)
{
    if (const auto axis = kit::browserRegroupAxisFromRaw(raw.toStdString()))
        setRootRegroupAxis(*axis);
}

QString RootRegrouping::rootPaintedAxisRaw() const
{
    const std::string_view raw = kit::rawValue(m_rootPaintedAxis);
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

// Takes the starting axis for the selected scope without starting a regroup. The second signal
// lets listeners tell a restored axis from a picked one.
void RootRegrouping::restoreRegroupAxisForScope()
{
    assignRootRegroupAxis(m_model.groupByPreferences().startingAxis(selectedScopeID(m_model)));
    Q_EMIT rootRegroupAxisRestored();
}

// Applies an axis that comes from the preferences, so unlike setRootRegroupAxis it does not write
// it back to them.
void RootRegrouping::followGroupByChoices()
{
    if (m_host.isClosed())
        return;
    const BrowserRegroupAxis axis = m_model.groupByPreferences().startingAxis(selectedScopeID(m_model));
    if (axis == m_rootRegroupAxis)
        return;
    assignRootRegroupAxis(axis);
    m_host.startTask(
        [axis](std::shared_ptr<LibraryScope> self, std::stop_token) -> QCoro::Task<> {
            co_await self->regrouping().partitionRootGroups(axis);
        },
        "root regroup");
}

// The axis is assigned before the task starts because the partition code compares against it to
// learn whether its work is still wanted.
void RootRegrouping::setRootRegroupAxis(BrowserRegroupAxis axis)
{
    if (axis == m_rootRegroupAxis)
        return;
    assignRootRegroupAxis(axis);
    m_model.groupByPreferences().rememberAxis(axis, selectedScopeID(m_model));
    m_host.startTask(
        [axis](std::shared_ptr<LibraryScope> self, std::stop_token) -> QCoro::Task<> {
            co_await self->regrouping().partitionRootGroups(axis);
        },
        "root regroup");
}

// Groups of the default axis come from the scope tree, so there is no partition to make for it.
void RootRegrouping::ensureAxisPartition()
{
    const BrowserRegroupAxis axis = m_rootRegroupAxis;
    if (axis == BrowserRegroupAxis::kitDefault)
        return;
    // Read now rather than inside the task: if the tree is replaced before the task gets to run,
    // its result is dropped.
    const std::int64_t generation = m_model.scopeTreeGeneration();
    m_host.startTask(
        [axis, generation](std::shared_ptr<LibraryScope> self, std::stop_token) -> QCoro::Task<> {
            co_await self->regrouping().computeAxisPartition(axis, self->sharedAssets(), generation, true);
        },
        "axis partition");
}

// Makes the groups again from the photos currently shown, by a new partition for a chosen axis or
// by republishing the scope tree for the default one.
void RootRegrouping::regroupShownAssets()
{
    if (m_rootRegroupAxis != BrowserRegroupAxis::kitDefault) {
        ensureAxisPartition();
        return;
    }
    m_host.startTask(
        [generation = m_model.scopeTreeGeneration()](std::shared_ptr<LibraryScope> self,
                                                     std::stop_token) -> QCoro::Task<> {
            auto republishing = self->loader().republishScopeTree(self->sharedAssets(), generation);
            co_await std::move(republishing);
        },
        "tree of the photos shown");
}

// Takes one of three ways: the default axis with a tree present uses the tree's groups; an axis
// with a usable cached partition shows that and refreshes it; otherwise stored groups fill the
// list until a fresh partition is ready. The default axis without a tree falls through to the last
// two ways.
QCoro::Task<> RootRegrouping::partitionRootGroups(BrowserRegroupAxis axis)
{
    // Smart groups come from the tree.
    if (axis == BrowserRegroupAxis::kitDefault && m_model.scopeTree()) {
        setIsPartitioningAxis(false);
        setPartitioningAxisTitle(std::nullopt);
        const auto cached = m_groupsByAxis.find(BrowserRegroupAxis::kitDefault);
        if (cached != m_groupsByAxis.end() && !cached->second.groups.empty()) {
            setRootBrowserGroups(cached->second.groups);
            setRootPaintedAxis(BrowserRegroupAxis::kitDefault);
        } else {
            // The task gets its own copy of the tree, so a tree replaced meanwhile does not affect
            // it; the generation then tells publishRootGroups that the groups are out of date.
            m_host.startTask(
                [tree = *m_model.scopeTree(), generation = m_model.scopeTreeGeneration()](
                    std::shared_ptr<LibraryScope> self, std::stop_token) -> QCoro::Task<> {
                    co_await self->regrouping().publishRootGroups(tree, generation);
                },
                "root groups");
        }
        announceTreeGroups();
        co_return;
    }

    // A cached partition is shown at once and refreshed behind it.
    if (const auto cached = m_groupsByAxis.find(axis);
        cached != m_groupsByAxis.end() && isUsableForAxis(cached->second.groups, axis)) {
        setIsPartitioningAxis(false);
        setPartitioningAxisTitle(std::nullopt);
        setRootBrowserGroups(cached->second.groups);
        // The cached painted axis is used because a partition may have been painted by another
        // axis than the one requested.
        setRootPaintedAxis(cached->second.painted);
        // Publishing is off here: the refresh renews the cache entry and announces the partition
        // but leaves the list on screen alone.
        m_host.startTask(
            [axis, generation = m_model.scopeTreeGeneration()](std::shared_ptr<LibraryScope> self,
                                                               std::stop_token) -> QCoro::Task<> {
                co_await self->regrouping().computeAxisPartition(axis, self->sharedAssets(), generation, false);
            },
            "axis refresh");
        co_return;
    }

    setIsPartitioningAxis(true);
    setPartitioningAxisTitle(axisTitle(axis));
    // Let the progress state draw, and let a quick second pick supersede
    // this one before any work starts.
    co_await platform::yieldMainThread();
    co_await m_host.clock().sleep(freshPartitionPause);
    // The axis may have changed during the pause. The progress flag and title are left untouched,
    // as they may already describe the later pick.
    if (m_rootRegroupAxis != axis)
        co_return;

    // Read after the pause, so that the stored groups and the partition below are both checked
    // against the same tree.
    const std::int64_t generation = m_model.scopeTreeGeneration();
    auto loading = m_model.pelloquintSession()->catalog().loadAxisGroups(selectedScopeID(m_model), axis);
    std::vector<kit::BrowserAssetGroup> stored = co_await std::move(loading);
    // Loading gave other work a chance to run, so both the tree and the axis are compared again
    // before anything is shown.
    if (m_model.scopeTreeGeneration() == generation && m_rootRegroupAxis == axis) {
        if (isUsableForAxis(stored, axis)) {
            setRootBrowserGroups(stored);
            setRootPaintedAxis(axis);
            // The list on screen was given a copy above, so the loaded groups can be moved into
            // the cache here.
            m_groupsByAxis[axis] = AxisGroups{std::move(stored), axis};
        } else {
            // The list is emptied so that groups of the former axis do not stay on screen under
            // the new one.
            setRootBrowserGroups({});
            setRootPaintedAxis(axis);
        }
    }
    // This runs even when the check above failed; the same checks inside then keep an outdated
    // result from being applied.
    co_await computeAxisPartition(axis, m_model.sharedAssets(), generation, true);
    // Needed as well as the reset inside computeAxisPartition, which returns early on a changed
    // generation and would leave the progress state on.
    if (m_rootRegroupAxis == axis) {
        setIsPartitioningAxis(false);
        setPartitioningAxisTitle(std::nullopt);
    }
}

// Partitions the assets on a worker, then applies and announces the result on the main thread. The
// before hook runs once the generation has been confirmed, the after hook once the change has been
// announced. With publish false the cache is still written and the partition still announced; only
// the list on screen is spared.
QCoro::Task<> RootRegrouping::computeAxisPartition(BrowserRegroupAxis axis, SharedAssetList assets,
                                                   std::int64_t generation, bool publish, ShownAlong along)
{
    // Made apart from the await: a temporary inside a co_await expression is
    // not safe with this compiler.
    auto partition = platform::runDetached(platform::TaskPriority::userInitiated, [assets = std::move(assets), axis] {
        return computeAxisPartitionResult(*assets, axis);
    });
    AxisPartition result = co_await partition;
    co_await platform::resumeOnMainThread();
    // A result for a replaced tree is dropped whole: nothing is cached or announced, and neither
    // hook runs.
    if (m_model.scopeTreeGeneration() != generation)
        co_return;
    if (along.before)
        along.before();
    if (!applyAxisPartition(axis, result, generation, publish)) {
        // Another axis was chosen meanwhile, its groups made from the photos
        // as they were: the change is shown all the same and that axis'
        // groups are made again.
        if (along.movesPhotos())
            announcePhotos(along);
        if (along.after) {
            along.after();
            // Comes after the hook so that the photos it starts from are those left by the change;
            // it reads the axis afresh and so serves the newer choice.
            regroupShownAssets();
        }
        co_return;
    }
    // Must follow applyAxisPartition, which copies the groups out of the result, because
    // announcing moves them away.
    announcePartition(axis, result, along);
    setIsPartitioningAxis(false);
    setPartitioningAxisTitle(std::nullopt);
    if (along.after)
        along.after();
}

// Requires a scope tree, which it dereferences unchecked; partitionRootGroups calls it only after
// testing for one.
void RootRegrouping::announceTreeGroups()
{
    ScopeChange change;
    change.kind = ScopeChange::Kind::regrouped;
    change.order = ScanOrder::of(PelloquintSession::scopeWorkItems(*m_model.scopeTree()));
    change.scopeKey = selectedScopeID(m_model);
    m_host.announce(std::move(change));
}

void RootRegrouping::announcePartition(BrowserRegroupAxis axis, AxisPartition& result, ShownAlong& along)
{
    // One change: the queue takes the groups, and the catalog stores them
    // under the requested axis and the scope of the generation the result
    // belongs to (a scope selected after the work began, its load not yet
    // started, must not receive them).
    ScopeChange change = along.change(ScopeChange::Kind::partitioned, m_host.generationScopeID());
    // From here on the result is emptied, so the caller must not read its groups again.
    change.groups = std::move(result.scanGroups);
    change.axis = axis;
    change.axisGroups = std::move(result.groups);
    m_host.announce(std::move(change));
}

void RootRegrouping::announcePhotos(ShownAlong& along)
{
    m_host.announce(along.change(ScopeChange::Kind::photos, m_host.generationScopeID()));
}

// Returns false without touching anything when the result no longer fits the current tree or axis.
bool RootRegrouping::applyAxisPartition(BrowserRegroupAxis axis, const AxisPartition& result,
                                        std::int64_t generation, bool publish)
{
    // The caller has compared the generation already, but its before hook has run since, so it is
    // compared again.
    if (m_model.scopeTreeGeneration() != generation || m_rootRegroupAxis != axis)
        return false;
    // Written whether or not the groups are published, so the next pick of this axis can show them
    // at once.
    m_groupsByAxis[axis] = AxisGroups{result.groups, result.painted};
    if (publish) {
        setRootBrowserGroups(result.groups);
        setRootPaintedAxis(result.painted);
    }
    return true;
}

QCoro::Task<> RootRegrouping::publishRootGroups(kit::AssetClusterNode tree, std::int64_t generation)
{
    // The groups and the axis cache's copy are both made on the worker.
    auto making = platform::runDetached(platform::TaskPriority::userInitiated, [tree = std::move(tree)] {
        auto groups = std::make_shared<const GroupList>(kit::makeRootBrowserGroups(tree));
        // Two separate lists: the const one is shared with the display, while the second can be
        // moved into the cache without a copy on the main thread.
        return std::make_pair(groups, std::make_shared<GroupList>(*groups));
    });
    auto [groups, cached] = co_await making;
    co_await platform::resumeOnMainThread();
    // If the default axis is no longer chosen the groups are dropped, and the cache is left as it
    // was.
    if (m_model.scopeTreeGeneration() != generation || m_rootRegroupAxis != BrowserRegroupAxis::kitDefault)
        co_return;
    applyRootGroups(std::move(groups), std::move(*cached));
}

void RootRegrouping::applyRootGroups(std::shared_ptr<const GroupList> groups, GroupList cached)
{
    // The groups replaced are freed on a worker, as the shared ones are.
    AxisGroups replaced = std::exchange(m_groupsByAxis[BrowserRegroupAxis::kitDefault],
                                        AxisGroups{std::move(cached), BrowserRegroupAxis::kitDefault});
    // On first use the map creates an empty entry, so there is nothing to release. A replaced list
    // of 63 groups is freed right here at the end of the method, one of 64 goes to the worker.
    if (replaced.groups.size() >= 64)
        platform::releaseOnWorker(std::move(replaced.groups));
    // Set before the list, so a slot on the list's signal already reads the matching painted axis.
    setRootPaintedAxis(BrowserRegroupAxis::kitDefault);
    setSharedRootBrowserGroups(std::move(groups));
}

} // namespace pq::session
