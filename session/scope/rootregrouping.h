// The root of the library browser's list regrouped along an axis: the
// chosen and the painted axis, the root groups, the per-axis cache and the
// catalog copy of the axis groups, the partitions computed on the
// user-initiated pool, and the groups announced to the session.
//
// It reads and sets the scope through its public members, and starts its
// tasks, reads the closed flag, the clock and the generation's scope key
// through the ScopeHost the scope hands it.
//
// Threads: a main-thread QObject owned by the model, which it never
// outlives; its tasks are started through the host and hold the model as
// the model's own do. Results of a scope or axis left behind are dropped by
// scope generation and axis.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "kit/browsergrouping.h"
#include "kit/eventclustering.h"
#include "platform/core/clock.h"
#include "sources/contracts/dedupasset.h"
#include "session/scope/axispartition.h"
#include "session/scope/scopehost.h"
#include "session/scopechange.h"

namespace pq::session {

class LibraryScope;

// What a change shows together with the groups it makes, in the same turn:
// `before` runs before the groups reach the model and the session, `after`
// right after them; the photos that left and joined are announced with the
// groups, in one change of the scope. None of it happens when the groups
// are dropped for a newer scope generation.
struct ShownAlong {
    std::function<void()> before;
    std::function<void()> after;
    std::vector<std::string> left;
    // Those of `left` a commit moved.
    std::vector<std::string> leftByCommit;
    sources::DedupAssetList joined;

    bool movesPhotos() const { return !left.empty() || !joined.empty(); }
    // A change of `kind` that carries the photos; they leave this value.
    // Made and announced outside the coroutines: gcc 12 moves a frame's
    // self-referencing containers (an empty hash set's bucket) bytewise.
    ScopeChange change(ScopeChange::Kind kind, std::optional<std::string> scopeKey)
    {
        ScopeChange made;
        made.kind = kind;
        made.scopeKey = std::move(scopeKey);
        made.left = std::move(left);
        made.leftByCommit = std::move(leftByCommit);
        made.joined = std::move(joined);
        return made;
    }
};

class RootRegrouping final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString rootRegroupAxis READ rootRegroupAxisRaw WRITE setRootRegroupAxisRaw NOTIFY rootRegroupAxisChanged FINAL)
    Q_PROPERTY(QString rootPaintedAxis READ rootPaintedAxisRaw NOTIFY rootPaintedAxisChanged FINAL)
    Q_PROPERTY(bool isPartitioningAxis READ isPartitioningAxis NOTIFY isPartitioningAxisChanged FINAL)
    Q_PROPERTY(QString partitioningAxisTitle READ partitioningAxisTitleText NOTIFY partitioningAxisTitleChanged FINAL)
    Q_PROPERTY(int rootGroupCount READ rootGroupCount NOTIFY rootBrowserGroupsChanged FINAL)

public:
    using GroupList = std::vector<kit::BrowserAssetGroup>;
    struct AxisGroups {
        GroupList groups;
        kit::BrowserRegroupAxis painted = kit::BrowserRegroupAxis::kitDefault;
    };

    RootRegrouping(LibraryScope& model, ScopeHost& host);

    // ---- Published state: every assignment notifies, changed or not.
    const GroupList& rootBrowserGroups() const { return *m_rootBrowserGroups; }
    // The same list, shared: a level takes it without a copy. Never changed
    // in place.
    const std::shared_ptr<const GroupList>& sharedRootBrowserGroups() const { return m_rootBrowserGroups; }
    void setRootBrowserGroups(GroupList value);
    void setSharedRootBrowserGroups(std::shared_ptr<const GroupList> value);
    int rootGroupCount() const { return int(m_rootBrowserGroups->size()); }
    kit::BrowserRegroupAxis rootRegroupAxis() const { return m_rootRegroupAxis; }
    // Assigns only: no preference write, no partition (compare
    // setRootRegroupAxis).
    void assignRootRegroupAxis(kit::BrowserRegroupAxis value);
    kit::BrowserRegroupAxis rootPaintedAxis() const { return m_rootPaintedAxis; }
    void setRootPaintedAxis(kit::BrowserRegroupAxis value);
    bool isPartitioningAxis() const { return m_isPartitioningAxis; }
    void setIsPartitioningAxis(bool value);
    const std::optional<QString>& partitioningAxisTitle() const { return m_partitioningAxisTitle; }
    void setPartitioningAxisTitle(std::optional<QString> value);

    // ---- The per-axis cache.
    const std::map<kit::BrowserRegroupAxis, AxisGroups>& groupsByAxis() const { return m_groupsByAxis; }
    // A scope reset or changed assets: no cached partition fits any more.
    void clearGroupsByAxis() { m_groupsByAxis.clear(); }
    void cacheGroups(kit::BrowserRegroupAxis axis, AxisGroups groups) { m_groupsByAxis[axis] = std::move(groups); }

    // The scope's sticky axis, else the default axis; assigned only.
    void restoreRegroupAxisForScope();
    // The remembered Group By axes were cleared: when the scope now starts
    // with another axis, the root goes there (not remembered as a choice).
    void followGroupByChoices();
    // The user picks an axis at the root of the list.
    void setRootRegroupAxis(kit::BrowserRegroupAxis axis);
    // The root list needs the chosen axis' groups computed.
    void ensureAxisPartition();
    // The chosen axis' groups made again from the photos shown now: the
    // tree for smart groups, else the axis' partition.
    void regroupShownAssets();
    QCoro::Task<> partitionRootGroups(kit::BrowserRegroupAxis axis);
    // With `along`, also when the axis moved on meanwhile (its groups are
    // then made again from the assets `along` published).
    QCoro::Task<> computeAxisPartition(kit::BrowserRegroupAxis axis, SharedAssetList assets,
                                       std::int64_t generation, bool publish, ShownAlong along = {});
    QCoro::Task<> publishRootGroups(kit::AssetClusterNode tree, std::int64_t generation);
    // The automatic axis' groups made elsewhere, and the axis cache's copy.
    void applyRootGroups(std::shared_ptr<const GroupList> groups, GroupList cached);
    // Steps of a finished partition on the main thread: drops it when the
    // generation or the axis moved on, else caches it and, with `publish`,
    // shows it. Whether it was applied.
    bool applyAxisPartition(kit::BrowserRegroupAxis axis, const AxisPartition& result, std::int64_t generation,
                            bool publish);
    // The pause of a fresh partition before it reads the catalog.
    static constexpr platform::Duration freshPartitionPause = std::chrono::milliseconds(16);

    // ---- QML forms.
    QString rootRegroupAxisRaw() const;
    void setRootRegroupAxisRaw(const QString& raw);
    QString rootPaintedAxisRaw() const;
    QString partitioningAxisTitleText() const { return m_partitioningAxisTitle.value_or(QString()); }

Q_SIGNALS:
    void rootBrowserGroupsChanged();
    void rootRegroupAxisChanged();
    // A scope was selected or loaded again, with the axis remembered for it.
    void rootRegroupAxisRestored();
    void rootPaintedAxisChanged();
    void isPartitioningAxisChanged();
    void partitioningAxisTitleChanged();

private:
    // The announcements, made outside the coroutines (ShownAlong::change).
    // The tree's groups (the automatic axis).
    void announceTreeGroups();
    // A partition with the photos `along` moves; takes its groups.
    void announcePartition(kit::BrowserRegroupAxis axis, AxisPartition& result, ShownAlong& along);
    // Only the photos `along` moves.
    void announcePhotos(ShownAlong& along);

    LibraryScope& m_model;
    ScopeHost& m_host;
    std::shared_ptr<const GroupList> m_rootBrowserGroups = std::make_shared<const GroupList>();
    kit::BrowserRegroupAxis m_rootRegroupAxis = kit::BrowserRegroupAxis::kitDefault;
    kit::BrowserRegroupAxis m_rootPaintedAxis = kit::BrowserRegroupAxis::kitDefault;
    bool m_isPartitioningAxis = false;
    std::optional<QString> m_partitioningAxisTitle;
    std::map<kit::BrowserRegroupAxis, AxisGroups> m_groupsByAxis;
};

} // namespace pq::session
