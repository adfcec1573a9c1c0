// Stand-ins for what the review screen's controllers stand on: a decision
// writer that records each call with what the compare model showed at that
// moment, photo sources whose reject destinations are configured or not,
// and photo-library photos.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/contracts/photosource.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "ui/review/reviewdecisionwriter.h"
#include "ui/review/stackcomparemodel.h"

namespace pq::review::testing {

using destinations::PhotosCommitResult;
using destinations::RejectDestinationCapabilities;
using destinations::RejectDestinationKind;

class RecordingDecisionWriter final : public ReviewDecisionWriter {
public:
    struct Call {
        std::string op; // "reject", "keep", "clearKeep", "clearReject", "persist"
        std::string uri;
        bool favorite = false;
        // The model at the call: the photo's rating and whether it was
        // still undecided on the rail.
        std::optional<int> modelRating;
        bool onRail = false;
    };

    // The model whose state each call records; may be null.
    StackCompareModel* model = nullptr;
    std::vector<Call> calls;

    void reject(const sources::DedupAssetRef& asset) override { record("reject", asset->uri()); }
    void keep(const sources::DedupAssetRef& asset, bool favorite) override
    {
        record("keep", asset->uri());
        calls.back().favorite = favorite;
    }
    void clearKeep(const std::string& uri) override { record("clearKeep", uri); }
    void clearReject(const std::string& uri) override { record("clearReject", uri); }
    void persistDecisions(StackCompareModel& m) override { record("persist", {}, &m); }

    // The calls other than "persist", as "op uri".
    std::vector<std::string> writes() const
    {
        std::vector<std::string> out;
        for (const Call& c : calls)
            if (c.op != "persist")
                out.push_back(c.op + " " + c.uri);
        return out;
    }

private:
    void record(std::string op, std::string uri, StackCompareModel* persisted = nullptr)
    {
        Call call;
        call.op = std::move(op);
        call.uri = std::move(uri);
        StackCompareModel* m = persisted ? persisted : model;
        if (m && !call.uri.empty()) {
            call.modelRating = m->rating(call.uri);
            const auto& rail = m->railMembers();
            call.onRail = std::any_of(rail.begin(), rail.end(), [&](const auto& p) { return p->uri() == call.uri; });
        }
        calls.push_back(std::move(call));
    }
};

class FakeDestination final : public destinations::RejectDestinationControlling {
public:
    FakeDestination(QString sourceId, bool configured)
        : m_sourceId(std::move(sourceId))
        , m_configured(configured)
    {
    }
    void setConfigured(bool configured) { m_configured = configured; }

    QString sourceId() const override { return m_sourceId; }
    bool isConfigured() const override { return m_configured; }
    RejectDestinationKind kind() const override { return RejectDestinationKind::recoverableDelete; }
    destinations::RejectDestinationTarget currentTarget() const override { return {}; }
    RejectDestinationCapabilities capabilities() const override { return {}; }
    void save(RejectDestinationKind, std::optional<QString>, std::optional<QString>) override { m_configured = true; }
    void setRelocateFolder(const QString&, std::optional<QString>) override {}
    QCoro::Task<PhotosCommitResult> commit(sources::DedupAssetList) override { co_return PhotosCommitResult{}; }
    sources::DedupAssetList visibleAssets(const sources::DedupAssetList& assets,
                                          const sources::PhotoLibraryScope&) const override
    {
        return assets;
    }
    void refreshTarget() override {}
    QString statusSummary() const override { return {}; }
    QString confirmTitle(qsizetype) const override { return {}; }
    QString confirmDetail() const override { return {}; }
    QString successTitle(qsizetype) const override { return {}; }
    QString successDetail(const std::optional<QString>&) const override { return {}; }

private:
    QString m_sourceId;
    bool m_configured;
};

class FakeSource final : public sources::PhotoSource {
public:
    FakeSource(QString id, bool configured)
        : m_id(std::move(id))
        , m_destination(m_id, configured)
    {
    }
    FakeDestination& destination() { return m_destination; }

    QString id() const override { return m_id; }
    QString typeId() const override { return m_id; }
    QString displayName() const override { return m_id; }
    QString systemImage() const override { return {}; }
    bool supportsTrash() const override { return true; }
    destinations::RejectDestinationControlling& rejectDestination() override { return m_destination; }
    sources::SourcePreferenceMarker preferenceMarker() const override
    {
        return sources::SourcePreferenceMarker::unsupported;
    }
    void refreshAuthorizationState() override {}
    QCoro::Task<sources::PhotoAuthorizationState> requestAuthorization() override { co_return authorizationState(); }
    QCoro::Task<QList<sources::PhotoAlbumSummary>> loadAlbums() override { co_return {}; }
    QCoro::Task<std::vector<sources::AlbumOutlineNode>> loadAlbumOutline() override { co_return {}; }
    QCoro::Task<> loadAssets(sources::PhotoLibraryScope, sources::AssetBatchHandler) override { co_return; }
    void startWatching(const sources::PhotoLibraryScope&, sources::SourceChangeHandler) override {}
    void stopWatching() override {}

private:
    QString m_id;
    FakeDestination m_destination;
};

// The two sources, the photo library first, with their destinations chosen
// or not.
struct FakeCatalog {
    std::shared_ptr<FakeSource> photos;
    std::shared_ptr<FakeSource> folders;
    std::shared_ptr<sources::PhotoSourceCatalog> catalog;

    FakeCatalog(bool photosConfigured, bool foldersConfigured)
        : photos(std::make_shared<FakeSource>(QStringLiteral("apple.photos"), photosConfigured))
        , folders(std::make_shared<FakeSource>(QStringLiteral("local.folders"), foldersConfigured))
        , catalog(std::make_shared<sources::PhotoSourceCatalog>(
              std::vector<std::shared_ptr<sources::PhotoSource>>{photos, folders}))
    {
    }
};

inline sources::DedupAssetRef libraryPhoto(const std::string& id, double seconds = 1000.0)
{
    sources::PhotoLibraryAsset a;
    a.localIdentifier = id;
    a.creationDate = kit::Date{seconds};
    a.pixelWidth = 4000;
    a.pixelHeight = 3000;
    return sources::PhotosDedupAsset::make(std::move(a));
}

} // namespace pq::review::testing
