// What a level of the group list reads of the library browser: the photos
// of the selected scope and their index by uri, the root groups with the
// chosen and painted axes, the groups of a level below, the scope tree, the model's work flags, the
// remembered group-by axes and the session. LibraryBrowserLevelSource
// serves them from the LibraryBrowserModel; tests give a stand-in.
//
// Signals follow the model's: each publication of the property it names.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QObject>

#include <qcoro/qcorotask.h>

#include "kit/browsergrouping.h"
#include "kit/eventclustering.h"
#include "session/scope/levelgrouping.h"
#include "sources/contracts/dedupasset.h"

namespace pq::session {
class PelloquintSession;
}

namespace pq::ui::list {

class BrowserLevelSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~BrowserLevelSource() override;

    // The photos of the selected scope (the root level's pool).
    virtual const sources::DedupAssetList& assets() const = 0;
    // The same list held without a copy; by default a copy.
    virtual std::shared_ptr<const sources::DedupAssetList> sharedAssets() const
    {
        return std::make_shared<const sources::DedupAssetList>(assets());
    }
    // The photo of the scope with the uri; null when the scope has none.
    virtual sources::DedupAssetRef assetForURI(const std::string& uri) const = 0;
    // The photos of the uris, in their order; unknown uris skipped.
    virtual sources::DedupAssetList assetsForURIs(const std::vector<std::string>& uris) const = 0;

    virtual const std::vector<kit::BrowserAssetGroup>& rootBrowserGroups() const = 0;
    // The same list held by the level without a copy; by default a copy.
    virtual std::shared_ptr<const std::vector<kit::BrowserAssetGroup>> sharedRootBrowserGroups() const
    {
        return std::make_shared<const std::vector<kit::BrowserAssetGroup>>(rootBrowserGroups());
    }
    virtual kit::BrowserRegroupAxis rootRegroupAxis() const = 0;
    virtual kit::BrowserRegroupAxis rootPaintedAxis() const = 0;
    virtual const std::optional<kit::AssetClusterNode>& scopeTree() const = 0;

    virtual bool isLoadingAssets() const = 0;
    virtual bool isBuildingScopeTree() const = 0;
    virtual bool isExpandingScopeTree() const = 0;
    virtual bool isPartitioningAxis() const = 0;

    // The root's axis picked by the user: stored, remembered for the scope
    // and partitioned when it differs.
    virtual void setRootRegroupAxis(kit::BrowserRegroupAxis axis) = 0;
    // Partitions the root groups for the chosen axis again (new place names).
    virtual void ensureAxisPartition() = 0;

    // A level's groups, made by the scope, which hands those below the root
    // to the session for scanning; a stopped request returns none.
    virtual QCoro::Task<session::LevelGroups> levelGroups(session::LevelRequest request, std::stop_token stop) = 0;

    virtual std::optional<kit::BrowserRegroupAxis> stickyAxis(const std::string& path) = 0;
    virtual void rememberAxis(kit::BrowserRegroupAxis axis, const std::string& path) = 0;

    // The session of the scope; never null.
    virtual std::shared_ptr<session::PelloquintSession> session() const = 0;

    // Files of the scope left out of its photos because they cannot be read
    // (a folder's empty or damaged files); 0 for the photo library.
    virtual int leftOutFileCount() const { return 0; }

Q_SIGNALS:
    void assetsChanged();
    void rootBrowserGroupsChanged();
    void rootRegroupAxisChanged();
    // The axis a newly selected scope starts with was restored: the root
    // level shows it, whatever axis it had.
    void rootRegroupAxisRestored();
    // Every remembered Group By axis was forgotten; the root's axis has
    // followed already.
    void groupByChoicesCleared();
    void rootPaintedAxisChanged();
    void scopeTreeChanged();
    // Any of the four work flags.
    void workFlagsChanged();
    void leftOutFileCountChanged();
};

} // namespace pq::ui::list
