// A photo source that follows a script, for tests and test rigs: its name,
// symbol, marker and answer to an access request are set by the test; its
// loads hand over scripted batches (none when nothing is scripted); it keeps
// the handler of a watch. Its rejects go to its own scripted destination or
// to one the test made. Nothing here depends on a test framework.
//
// Threads: main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "sources/contracts/photosource.h"
#include "support/scripteddestination.h"
#include "support/scriptedloads.h"

namespace pq::test {

class ScriptedSource final : public sources::PhotoSource {
public:
    // Rejects go to its own destination, whose texts name `surface`.
    ScriptedSource(QString id, QString surface)
        : m_id(id)
        , destination(std::move(id), std::move(surface))
    {
    }
    // Rejects go to `rejects`, which the test keeps to script it.
    ScriptedSource(QString id, std::shared_ptr<destinations::RejectDestinationControlling> rejects)
        : m_id(id)
        , destination(std::move(id), QString())
        , m_otherRejects(std::move(rejects))
    {
    }

    // Shown as the source's name; the id when empty.
    QString name;
    QString image;
    sources::SourcePreferenceMarker marker{};
    // What a request for access answers; none: the state last published.
    std::optional<sources::PhotoAuthorizationState> grants = sources::PhotoAuthorizationState::authorized;
    // What a refresh of the access state publishes; none: nothing.
    std::function<std::optional<sources::PhotoAuthorizationState>()> refreshedAuthorization;

    void publishAuthorization(sources::PhotoAuthorizationState state) { setAuthorizationState(state); }

    QString id() const override { return m_id; }
    QString typeId() const override { return m_id; }
    QString displayName() const override { return name.isEmpty() ? m_id : name; }
    QString systemImage() const override { return image; }
    bool supportsTrash() const override { return true; }
    destinations::RejectDestinationControlling& rejectDestination() override
    {
        return m_otherRejects ? *m_otherRejects : destination;
    }
    sources::SourcePreferenceMarker preferenceMarker() const override { return marker; }
    void refreshAuthorizationState() override
    {
        if (!refreshedAuthorization)
            return;
        if (const auto state = refreshedAuthorization())
            setAuthorizationState(*state);
    }
    QCoro::Task<sources::PhotoAuthorizationState> requestAuthorization() override
    {
        co_return grants.value_or(authorizationState());
    }
    QCoro::Task<QList<sources::PhotoAlbumSummary>> loadAlbums() override { co_return {}; }
    QCoro::Task<std::vector<sources::AlbumOutlineNode>> loadAlbumOutline() override { co_return {}; }
    // A failing load's error is dropped here, not thrown.
    QCoro::Task<> loadAssets(sources::PhotoLibraryScope scope, sources::AssetBatchHandler onBatch) override
    {
        auto loading = loadAssetsReportingError(std::move(scope), std::move(onBatch));
        co_await std::move(loading);
    }
    QCoro::Task<std::optional<QString>> loadAssetsReportingError(sources::PhotoLibraryScope,
                                                                 sources::AssetBatchHandler onBatch) override
    {
        return loads.next(std::move(onBatch));
    }
    void startWatching(const sources::PhotoLibraryScope&, sources::SourceChangeHandler onChange) override
    {
        ++watchStarts;
        changeHandler = std::move(onChange);
    }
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
