// The interface of a photo source: the photo library ("apple.photos") or the
// folders the user added ("local.folders"). The browser drives a source
// through it: access, albums and sidebar tree, the assets of a scope in
// growing batches, and changes while a scope is watched. Every source owns
// one reject destination, which in turn commits the source's assets.
//
// Threads: a source lives on the main thread and is used only there. Batch
// handlers and change handlers are called on the main thread.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "sources/contracts/albumoutlinenode.h"
#include "sources/contracts/photoalbumsummary.h"
#include "sources/contracts/photoauthorizationstate.h"
#include "sources/contracts/photolibraryscope.h"
#include "sources/contracts/photosourcechange.h"
#include "sources/contracts/progressivebatches.h"
#include "sources/contracts/sourcepreferencemarker.h"

namespace pq::destinations {
class RejectDestinationControlling;
}

namespace pq::sources {

// Receives each change of a watched scope once; never an empty change.
using SourceChangeHandler = std::function<void(const PhotoSourceChange& change)>;

class PhotoSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT FINAL)
    Q_PROPERTY(QString displayName READ displayName CONSTANT FINAL)
    Q_PROPERTY(QString systemImage READ systemImage CONSTANT FINAL)
    Q_PROPERTY(pq::sources::PhotoAuthorizationState authorizationState READ authorizationState NOTIFY
                   authorizationStateChanged FINAL)

public:
    using QObject::QObject;

    // The key of the source everywhere: catalog lookup, destination
    // preferences, the typeId of its assets.
    virtual QString id() const = 0;
    virtual QString typeId() const = 0;
    virtual QString displayName() const = 0;
    // The name of the symbol shown beside the source.
    virtual QString systemImage() const = 0;
    virtual bool supportsTrash() const = 0;
    PhotoAuthorizationState authorizationState() const { return m_authorizationState; }
    // Made with the source, lives as long as it.
    virtual destinations::RejectDestinationControlling& rejectDestination() = 0;
    virtual SourcePreferenceMarker preferenceMarker() const = 0;

    // Re-reads the access state without asking the user.
    virtual void refreshAuthorizationState() = 0;
    virtual QCoro::Task<PhotoAuthorizationState> requestAuthorization() = 0;
    virtual QCoro::Task<QList<PhotoAlbumSummary>> loadAlbums() = 0;
    virtual QCoro::Task<std::vector<AlbumOutlineNode>> loadAlbumOutline() = 0;

    // Hands the assets of the scope to `onBatch`:
    // 1. a scope the source cannot show: one call with no assets, final;
    // 2. otherwise cumulative batches, every call with all assets found so
    //    far in the source's order;
    // 3. at most two early calls (not final), once 200 and once 2,500 assets
    //    are found;
    // 4. a last call with all assets, final. Returns after that call
    //    returned. Errors of the fetch or the walk are thrown.
    virtual QCoro::Task<> loadAssets(PhotoLibraryScope scope, AssetBatchHandler onBatch) = 0;
    // The same load with an error of the fetch or the walk handed back as its
    // text instead of thrown (none: the load finished): an exception must not
    // leave a coroutine with the compiler in use. The base runs loadAssets
    // and suits sources that never throw.
    virtual QCoro::Task<std::optional<QString>> loadAssetsReportingError(PhotoLibraryScope scope,
                                                                         AssetBatchHandler onBatch);

    // Replaces any earlier handler; from then on each change of the watched
    // assets that touches at least one asset, or needs a full reload, is
    // delivered once, on the main thread.
    virtual void startWatching(const PhotoLibraryScope& scope, SourceChangeHandler onChange) = 0;
    // Drops the handler and releases the platform watch.
    virtual void stopWatching() = 0;

Q_SIGNALS:
    void authorizationStateChanged();

protected:
    // Publishes the state; observers hear of it only when it changed.
    void setAuthorizationState(PhotoAuthorizationState state);

private:
    PhotoAuthorizationState m_authorizationState = PhotoAuthorizationState::notDetermined;
};

} // namespace pq::sources
