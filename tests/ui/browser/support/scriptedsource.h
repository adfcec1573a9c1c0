// A photo source whose loads follow a script: each load takes the next
// scripted step (batches to hand over, or an error), so the tests decide the
// order of batches and loads. It stands in for the photo library under the
// "apple.photos" id in a catalog made from a plain list.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "sources/contracts/photosource.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "sources/contracts/sourceids.h"

namespace pq::ui::browser::test {

// A reject destination that reports itself configured and does no work, so nothing a test loads is
// hidden or moved by it.
class PassThroughDestination final : public pq::destinations::RejectDestinationControlling {
public:
    QString sourceId() const override { return QString(sources::photosSourceId); }
    bool isConfigured() const override { return true; }
    pq::destinations::RejectDestinationKind kind() const override
    {
        return pq::destinations::RejectDestinationKind::recoverableDelete;
    }
    pq::destinations::RejectDestinationTarget currentTarget() const override { return {}; }
    pq::destinations::RejectDestinationCapabilities capabilities() const override { return {}; }
    void save(pq::destinations::RejectDestinationKind, std::optional<QString>, std::optional<QString>) override {}
    void setRelocateFolder(const QString&, std::optional<QString>) override {}
    // Ignores the assets and finishes at once with a default result.
    QCoro::Task<pq::destinations::PhotosCommitResult> commit(sources::DedupAssetList) override
    {
        co_return pq::destinations::PhotosCommitResult{};
    }
    // Returns the list as given, whatever the scope, so the assets a test scripted are the ones
    // that stay in view.
    sources::DedupAssetList visibleAssets(const sources::DedupAssetList& assets,
                                          const sources::PhotoLibraryScope&) const override
    {
        return assets;
    }
    void refreshTarget() override { ++refreshes; }
    QString statusSummary() const override { return {}; }
    QString confirmTitle(qsizetype) const override { return {}; }
    QString confirmDetail() const override { return {}; }
    QString successTitle(qsizetype) const override { return {}; }
    QString successDetail(const std::optional<QString>&) const override { return {}; }

    // Counts the calls of refreshTarget, which has no other effect.
    int refreshes = 0;
};

// Tests queue loads with script before the model asks for them; loadAssetsReportingError then uses
// them up in that order. Watching is driven by hand: the source stores the change handler and
// never calls it itself.
class ScriptedSource final : public sources::PhotoSource {
public:
    using Batch = std::pair<sources::DedupAssetList, bool>;
    using Load = std::function<QCoro::Task<std::optional<QString>>(sources::AssetBatchHandler)>;

    // Sets the state up front, because refreshAuthorizationState does nothing and
    // requestAuthorization just returns the current state.
    ScriptedSource() { setAuthorizationState(sources::PhotoAuthorizationState::authorized); }

    // A load that hands over these batches in turn.
    static Load batches(std::vector<Batch> batches)
    {
        // Copies the batches into the parameters of deliver, whose coroutine keeps its own copy. A
        // coroutine lambda would read them from the closure and need that closure to outlive it.
        return [batches](sources::AssetBatchHandler onBatch) { return deliver(batches, std::move(onBatch)); };
    }
    static Load failing(QString message)
    {
        return [message](sources::AssetBatchHandler) { return fail(message); };
    }
    void script(Load load) { m_loads.push_back(std::move(load)); }

    QString id() const override { return QString(sources::photosSourceId); }
    QString typeId() const override { return id(); }
    QString displayName() const override { return QStringLiteral("Scripted"); }
    QString systemImage() const override { return {}; }
    bool supportsTrash() const override { return true; }
    pq::destinations::RejectDestinationControlling& rejectDestination() override { return m_destination; }
    sources::SourcePreferenceMarker preferenceMarker() const override
    {
        return sources::SourcePreferenceMarker::photosFavorite;
    }
    void refreshAuthorizationState() override {}
    QCoro::Task<sources::PhotoAuthorizationState> requestAuthorization() override { co_return authorizationState(); }
    QCoro::Task<QList<sources::PhotoAlbumSummary>> loadAlbums() override { co_return {}; }
    QCoro::Task<std::vector<sources::AlbumOutlineNode>> loadAlbumOutline() override { co_return {}; }
    // Hands over nothing, and neither counts as a load nor uses up a scripted step.
    QCoro::Task<> loadAssets(sources::PhotoLibraryScope, sources::AssetBatchHandler) override { co_return; }
    QCoro::Task<std::optional<QString>> loadAssetsReportingError(sources::PhotoLibraryScope,
                                                                 sources::AssetBatchHandler onBatch) override
    {
        ++loadCount;
        // With no step left, the load delivers one empty batch marked final, so it still finishes.
        // A scripted step is moved out before it is popped, and both happen before the first
        // co_await, so an overlapping load takes the next step and not the same one.
        Load load = m_loads.empty() ? batches({{{}, true}}) : std::move(m_loads.front());
        if (!m_loads.empty())
            m_loads.pop_front();
        auto loading = load(std::move(onBatch));
        co_return co_await std::move(loading);
    }
    void startWatching(const sources::PhotoLibraryScope&, sources::SourceChangeHandler onChange) override
    {
        // A new start replaces the handler of the one before, and watchStarts counts both;
        // stopWatching clears the handler but leaves the count.
        handler = std::move(onChange);
        ++watchStarts;
    }
    void stopWatching() override { handler = nullptr; }

    bool isWatching() const { return static_cast<bool>(handler); }

    // Public so that a test can report a change itself. It is empty while nothing watches, so
    // check isWatching before calling it.
    sources::SourceChangeHandler handler;
    int watchStarts = 0;
    int loadCount = 0;
    PassThroughDestination m_destination;

private:
    static QCoro::Task<std::optional<QString>> deliver(std::vector<Batch> batches, sources::AssetBatchHandler onBatch)
    {
        // Waits for the handler to finish with one batch before handing over the next, so batches
        // of one load never overlap.
        for (auto& [assets, isFinal] : batches) {
            auto handing = onBatch(assets, isFinal);
            co_await std::move(handing);
        }
        // No value means the load succeeded; fail returns its message here instead, without having
        // delivered a batch.
        co_return std::nullopt;
    }
    static QCoro::Task<std::optional<QString>> fail(QString message) { co_return message; }

    // The front is the next load to run, and each entry serves one load.
    std::deque<Load> m_loads;
};

} // namespace pq::ui::browser::test
