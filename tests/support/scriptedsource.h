// A photo source that follows a script, for tests, test rigs and the
// screenshot tool: its name, symbol, marker, outline and answer to an access
// request are set by the test; its loads hand over scripted batches (none
// when nothing is scripted, one empty final batch for a scope it does not
// show); it keeps the handler of a watch. Its rejects go to its own scripted
// destination or to one the test made. Nothing here depends on a test
// framework.
//
// Threads: main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "sources/contracts/photosource.h"
#include "support/scripteddestination.h"
#include "support/scriptedloads.h"

namespace pq::test {

class ScriptedSource : public sources::PhotoSource {
public:
    // Rejects go to its own destination, whose texts name `surface`.
    ScriptedSource(QString id, QString surface);
    // Rejects go to `rejects`, which the test keeps to script it.
    ScriptedSource(QString id, std::shared_ptr<destinations::RejectDestinationControlling> rejects);
    ~ScriptedSource() override;

    // Shown as the source's name; the id when empty.
    QString name;
    QString image;
    sources::SourcePreferenceMarker marker{};
    // What a request for access answers; none: the state last published.
    std::optional<sources::PhotoAuthorizationState> grants = sources::PhotoAuthorizationState::authorized;
    // What a refresh of the access state publishes; none: nothing.
    std::function<std::optional<sources::PhotoAuthorizationState>()> refreshedAuthorization;
    // The sidebar outline it gives, or the error its reading throws.
    std::vector<sources::AlbumOutlineNode> outline;
    std::optional<QString> outlineFailure;
    // The scopes it shows; none: every scope.
    std::function<bool(const sources::PhotoLibraryScope&)> shows;

    void publishAuthorization(sources::PhotoAuthorizationState state) { setAuthorizationState(state); }

    QString id() const override { return m_id; }
    QString typeId() const override { return m_id; }
    QString displayName() const override { return name.isEmpty() ? m_id : name; }
    QString systemImage() const override { return image; }
    bool supportsTrash() const override { return true; }
    destinations::RejectDestinationControlling& rejectDestination() override;
    sources::SourcePreferenceMarker preferenceMarker() const override { return marker; }
    void refreshAuthorizationState() override;
    QCoro::Task<sources::PhotoAuthorizationState> requestAuthorization() override;
    QCoro::Task<QList<sources::PhotoAlbumSummary>> loadAlbums() override;
    QCoro::Task<std::vector<sources::AlbumOutlineNode>> loadAlbumOutline() override;
    // A failing load's error is dropped here, not thrown.
    QCoro::Task<> loadAssets(sources::PhotoLibraryScope scope, sources::AssetBatchHandler onBatch) override;
    QCoro::Task<std::optional<QString>> loadAssetsReportingError(sources::PhotoLibraryScope scope,
                                                                 sources::AssetBatchHandler onBatch) override;
    void startWatching(const sources::PhotoLibraryScope& scope, sources::SourceChangeHandler onChange) override;
    void stopWatching() override { changeHandler = nullptr; }

    bool isWatching() const { return static_cast<bool>(changeHandler); }

    ScriptedLoads loads;
    sources::SourceChangeHandler changeHandler;
    int watchStarts = 0;

private:
    QString m_id;

public:
    // Its own destination; unused when the rejects go elsewhere.
    ScriptedDestination destination;

private:
    std::shared_ptr<destinations::RejectDestinationControlling> m_otherRejects;
};

} // namespace pq::test
