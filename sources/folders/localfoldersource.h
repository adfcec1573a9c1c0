// The photo source over the folders the user added ("local.folders"): the
// roots kept by the bookmark store, the sidebar outline of their walked
// trees (a root over the walk budget is dropped there), the photos of a
// folder scope newest first in growing batches, the photos that appear in
// or vanish from a watched folder, and the roots whose files changed (for
// the outline's counts of roots not shown).
//
// Threads: a main-thread object. Walks run on the scan cache's worker and
// come back to the main thread; the watcher's handler only posts a task to
// the main thread. Pending tasks hold the source weakly and the store and the
// cache strongly, so a source that goes away leaves them nothing to touch.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>
#include <QStringList>

#include "platform/core/latestrequest.h"
#include "sources/contracts/foldersourceviews.h"
#include "sources/contracts/photosource.h"
#include "sources/folders/folderbookmarkstore.h"
#include "sources/folders/folderrootwatcher.h"
#include "sources/folders/folderscancache.h"
#include "sources/folders/libraryfolderadding.h"

namespace pq::sources {

class LocalFolderSource final : public PhotoSource {
public:
    // The photos a watch saw last, by uri. The uris are the photos' own: a
    // set of copies of a hundred thousand uris took 15 MB.
    class WatchedURIs {
    public:
        WatchedURIs() = default;
        explicit WatchedURIs(DedupAssetList assets);

        const DedupAssetList& assets() const { return m_assets; }
        std::size_t size() const { return m_sorted.size(); }
        bool empty() const { return m_sorted.empty(); }
        bool contains(std::string_view uri) const;
        // The uris, sorted, each once.
        const std::vector<std::string_view>& sorted() const { return m_sorted; }

    private:
        DedupAssetList m_assets;
        std::vector<std::string_view> m_sorted;
    };

    // Called on the main thread with the id of a root whose files changed.
    using RootChangeHandler = std::function<void(const QString& rootId)>;

    using RejectDestinationFactory
        = std::function<std::unique_ptr<destinations::RejectDestinationControlling>(FolderBookmarkStore& folderBookmarks)>;

    static const QString sourceId;
    static const QString chooserPrompt;
    static const QString chooserMessage;

    // No store means one over the application's folder.
    explicit LocalFolderSource(std::shared_ptr<FolderBookmarkStore> store = nullptr,
                               RejectDestinationFactory makeRejectDestination = {},
                               std::shared_ptr<FolderScanCache> scanCache = nullptr, QObject* parent = nullptr);
    ~LocalFolderSource() override;

    QString id() const override;
    QString typeId() const override;
    QString displayName() const override;
    QString systemImage() const override;
    bool supportsTrash() const override;
    // Throws std::logic_error when the source was made without one.
    destinations::RejectDestinationControlling& rejectDestination() override;
    SourcePreferenceMarker preferenceMarker() const override;

    void refreshAuthorizationState() override;
    QCoro::Task<PhotoAuthorizationState> requestAuthorization() override;
    QCoro::Task<QList<PhotoAlbumSummary>> loadAlbums() override;
    QCoro::Task<std::vector<AlbumOutlineNode>> loadAlbumOutline() override;
    QCoro::Task<> loadAssets(PhotoLibraryScope scope, AssetBatchHandler onBatch) override;
    void startWatching(const PhotoLibraryScope& scope, SourceChangeHandler onChange) override;
    void stopWatching() override;

    // Watches every stored root for the outline: the handler hears of a
    // root whose files changed, its cached walk dropped. A change under the
    // watched scope's root reaches the scope's handler alone. Called again,
    // it follows the roots added and removed since.
    void watchRoots(RootChangeHandler onRootChange);
    void stopWatchingRoots();
    bool isWatchingRoots() const { return static_cast<bool>(m_rootChangeHandler); }
    // The outline of one root from its walk, cached or new; none when the
    // root does not resolve or its walk fails (a refusal included).
    QCoro::Task<std::optional<AlbumOutlineNode>> loadRootOutline(QString rootId);

    // Throws the store's refusals unchanged; nothing changes then.
    FolderBookmark addFolder(const QString& folderPath);
    void removeFolder(const QString& rootId);

    void setViews(LocalFolderSourceViews views) { m_views = std::move(views); }
    // The folders the user chose in the views' chooser, opening at Pictures;
    // empty without a chooser.
    QCoro::Task<QStringList> chooseFolders();
    // Adds each folder through the browser in order, then shows every
    // refusal in one alert and finishes once it is dismissed.
    QCoro::Task<> addFolders(QStringList folderPaths, LibraryFolderAdding& browser);
    QCoro::Task<> showInfoAlert(QString title, QString message);

    // The assets of the folder at that relative path and below it; empty
    // when the root does not resolve or its walk fails.
    QCoro::Task<DedupAssetList> assets(QString rootId, QString relativePath);

    const std::optional<QString>& lastScanPolicyMessage() const { return m_lastScanPolicyMessage; }
    // The roots the last outline dropped as over the walk budget.
    const std::vector<QString>& lastTooLargeRootIds() const { return m_lastTooLargeRootIds; }
    void clearLastScanPolicyMessage() { m_lastScanPolicyMessage.reset(); }
    FolderBookmarkStore& store() { return *m_store; }
    FolderScanCache& scanCache() { return *m_scanCache; }
    bool isWatching() const { return m_watchedRootId.has_value(); }
    // Filled once the baseline of the watched folder was read.
    const WatchedURIs& lastWatchedURIs() const { return *m_lastWatchedURIs; }

private:
    static QCoro::Task<> seedBaseline(LocalFolderSource* self, platform::LatestRequest::Ticket watch,
                                      std::shared_ptr<FolderBookmarkStore> store,
                                      std::shared_ptr<FolderScanCache> cache, QString rootId, QString relativePath);
    static QCoro::Task<> handleWatchEvent(QPointer<LocalFolderSource> self);
    // A root's watcher told of changes under it.
    void rootDidChange(const QString& rootId);
    // Tells the roots' handler; `walked`: the root was just walked again.
    void tellRootChanged(const QString& rootId, bool walked);
    // One watcher for each root the scope or the outline watches.
    void syncRootWatchers();

    std::shared_ptr<FolderBookmarkStore> m_store;
    std::shared_ptr<FolderScanCache> m_scanCache;
    std::unique_ptr<destinations::RejectDestinationControlling> m_rejectDestination;
    LocalFolderSourceViews m_views;
    std::optional<QString> m_lastScanPolicyMessage;
    std::vector<QString> m_lastTooLargeRootIds;

    // By root id: the watched scope's root, and every root while the
    // outline is watched.
    std::map<QString, std::unique_ptr<FolderRootWatcher>> m_rootWatchers;
    RootChangeHandler m_rootChangeHandler;
    SourceChangeHandler m_watchHandler;
    std::optional<QString> m_watchedRootId;
    QString m_watchedRelativePath;
    // Shared with the worker that compares a new look against it.
    std::shared_ptr<const WatchedURIs> m_lastWatchedURIs = std::make_shared<const WatchedURIs>();
    // Renewed by every start and dropped by every stop, so that what was
    // read for an older watch is not stored.
    platform::LatestRequest m_watches;
};

} // namespace pq::sources
