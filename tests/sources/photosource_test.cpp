#include "sources/contracts/photosource.h"

#include <QVariant>

#include <gtest/gtest.h>

#include "sources/contracts/rejectdestinationcontrolling.h"
#include "sources/contracts/sourceids.h"
#include "support/assets.h"

namespace pq::sources {
namespace {

using destinations::PhotosCommitDisposition;
using destinations::PhotosCommitResult;
using destinations::RejectDestinationCapabilities;
using destinations::RejectDestinationKind;
using destinations::RejectDestinationTarget;

// The two interfaces as implementations see them: a source that owns its
// destination, and a destination that commits the source's assets.
class TrashDestination final : public destinations::RejectDestinationControlling {
public:
    QString sourceId() const override { return foldersSourceId; }
    bool isConfigured() const override { return true; }
    RejectDestinationKind kind() const override { return RejectDestinationKind::recoverableDelete; }
    RejectDestinationTarget currentTarget() const override { return {std::nullopt, QStringLiteral("Pelloquint-Duplicates")}; }
    RejectDestinationCapabilities capabilities() const override { return {}; }
    void save(RejectDestinationKind, std::optional<QString>, std::optional<QString>) override {}
    void setRelocateFolder(const QString&, std::optional<QString>) override {}
    QCoro::Task<PhotosCommitResult> commit(DedupAssetList assets) override
    {
        PhotosCommitResult result;
        for (const auto& a : assets)
            result.assetURIs.push_back(a->uri());
        result.disposition = PhotosCommitDisposition::trashed();
        co_return result;
    }
    DedupAssetList visibleAssets(const DedupAssetList& assets, const PhotoLibraryScope&) const override { return assets; }
    void refreshTarget() override {}
    QString statusSummary() const override { return {}; }
    QString confirmTitle(qsizetype) const override { return {}; }
    QString confirmDetail() const override { return {}; }
    QString successTitle(qsizetype) const override { return {}; }
    QString successDetail(const std::optional<QString>&) const override { return {}; }
};

class FolderSource final : public PhotoSource {
public:
    QString id() const override { return foldersSourceId; }
    QString typeId() const override { return foldersSourceId; }
    QString displayName() const override { return QStringLiteral("Local Folders"); }
    QString systemImage() const override { return QStringLiteral("folder"); }
    bool supportsTrash() const override { return true; }
    destinations::RejectDestinationControlling& rejectDestination() override { return m_destination; }
    SourcePreferenceMarker preferenceMarker() const override { return SourcePreferenceMarker::finderTag; }
    void refreshAuthorizationState() override
    {
        setAuthorizationState(folders > 0 ? PhotoAuthorizationState::authorized : PhotoAuthorizationState::notDetermined);
    }
    QCoro::Task<PhotoAuthorizationState> requestAuthorization() override { co_return authorizationState(); }
    QCoro::Task<QList<PhotoAlbumSummary>> loadAlbums() override { co_return {}; }
    QCoro::Task<std::vector<AlbumOutlineNode>> loadAlbumOutline() override { co_return {}; }
    QCoro::Task<> loadAssets(PhotoLibraryScope scope, AssetBatchHandler onBatch) override
    {
        if (scope.kind() != PhotoLibraryScope::Kind::folder) {
            co_await onBatch({}, true);
            co_return;
        }
        co_await deliverInProgressiveBatches(assets, std::move(onBatch));
    }
    void startWatching(const PhotoLibraryScope&, SourceChangeHandler onChange) override { m_onChange = std::move(onChange); }
    void stopWatching() override { m_onChange = nullptr; }

    int folders = 0;
    DedupAssetList assets;

private:
    TrashDestination m_destination;
    SourceChangeHandler m_onChange;
};

TEST(PhotoSource, PublishesItsAuthorizationStateOnlyWhenItChanges)
{
    FolderSource source;
    int changes = 0;
    QObject::connect(&source, &PhotoSource::authorizationStateChanged, [&] { ++changes; });
    EXPECT_EQ(source.authorizationState(), PhotoAuthorizationState::notDetermined);

    source.refreshAuthorizationState();
    EXPECT_EQ(changes, 0);
    source.folders = 1;
    source.refreshAuthorizationState();
    source.refreshAuthorizationState();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(source.authorizationState(), PhotoAuthorizationState::authorized);
    EXPECT_EQ(source.property("authorizationState").value<PhotoAuthorizationState>(), PhotoAuthorizationState::authorized);
    EXPECT_EQ(source.property("id").toString(), QStringLiteral("local.folders"));
}

TEST(PhotoSource, OwnsADestinationThatCommitsItsAssets)
{
    FolderSource source;
    source.assets = {test::file("file:///.file/id=1"), test::file("file:///.file/id=2")};
    EXPECT_EQ(source.preferenceMarker(), SourcePreferenceMarker::finderTag);
    EXPECT_EQ(source.rejectDestination().sourceId(), source.id());

    DedupAssetList loaded;
    auto run = [&]() -> QCoro::Task<PhotosCommitResult> {
        co_await source.loadAssets(PhotoLibraryScope::folder(QStringLiteral("root-1"), {}, QStringLiteral("Trip")),
                                   [&](DedupAssetList batch, bool) -> QCoro::Task<> {
                                       loaded = std::move(batch);
                                       co_return;
                                   });
        co_return co_await source.rejectDestination().commit(loaded);
    };
    const PhotosCommitResult result = QCoro::waitFor(run());
    EXPECT_EQ(result.count(), 2);
    EXPECT_EQ(result.assetURIs, (std::vector<std::string>{"file:///.file/id=1", "file:///.file/id=2"}));
    EXPECT_EQ(result.disposition, PhotosCommitDisposition::trashed());
    EXPECT_TRUE(result.partSummaries.isEmpty());
}

TEST(PhotoSource, AScopeItCannotShowEndsAtOnceEmpty)
{
    FolderSource source;
    source.assets = {test::file("u1")};
    std::vector<std::pair<std::size_t, bool>> calls;
    auto run = [&]() -> QCoro::Task<> {
        co_await source.loadAssets(PhotoLibraryScope::recents(), [&](DedupAssetList batch, bool isFinal) -> QCoro::Task<> {
            calls.emplace_back(batch.size(), isFinal);
            co_return;
        });
    };
    QCoro::waitFor(run());
    EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, bool>>{{0, true}}));
}

} // namespace
} // namespace pq::sources
