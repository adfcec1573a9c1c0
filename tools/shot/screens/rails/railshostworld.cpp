#include "tools/shot/screens/rails/railshostworld.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include "decisions/reviewdecisionstore.h"
#include "destinations/folders/folderrejectdestination.h"
#include "destinations/rejectfolderdestinationstore.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "platform/power/fakepowermonitor.h"
#include "session/pelloquintsession.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/sourceids.h"
#include "sources/folders/folderimagemetadata.h"
#include "stats/store/cleanupstatsstore.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "tests/ui/common/fixtures/fixturephotos.h"
#include "tests/ui/common/fixtures/shotregistry.h"
#include "ui/common/commonservices.h"
#include "ui/common/defaults.h"

namespace pq::ui::rails::shots {

namespace {

class ShotDestination final : public pq::destinations::RejectDestinationControlling {
public:
    explicit ShotDestination(std::unique_ptr<pq::destinations::RejectDestinationControlling> real)
        : m_real(std::move(real))
    {
    }
    QString sourceId() const override { return m_real->sourceId(); }
    bool isConfigured() const override { return m_real->isConfigured(); }
    pq::destinations::RejectDestinationKind kind() const override { return m_real->kind(); }
    pq::destinations::RejectDestinationTarget currentTarget() const override { return m_real->currentTarget(); }
    pq::destinations::RejectDestinationCapabilities capabilities() const override { return m_real->capabilities(); }
    void save(pq::destinations::RejectDestinationKind kind, std::optional<QString> id, std::optional<QString> title) override
    {
        m_real->save(kind, std::move(id), std::move(title));
    }
    void setRelocateFolder(const QString& path, std::optional<QString> title) override
    {
        m_real->setRelocateFolder(path, std::move(title));
    }
    QCoro::Task<pq::destinations::PhotosCommitResult> commit(sources::DedupAssetList assets) override
    {
        pq::destinations::PhotosCommitResult result;
        for (const auto& asset : assets)
            result.assetURIs.push_back(asset->uri());
        result.disposition = pq::destinations::PhotosCommitDisposition::trashed();
        co_return result;
    }
    sources::DedupAssetList visibleAssets(const sources::DedupAssetList& assets,
                                          const sources::PhotoLibraryScope& scope) const override
    {
        return m_real->visibleAssets(assets, scope);
    }
    void refreshTarget() override { m_real->refreshTarget(); }
    QString statusSummary() const override { return m_real->statusSummary(); }
    QString confirmTitle(qsizetype count) const override { return m_real->confirmTitle(count); }
    QString confirmDetail() const override { return m_real->confirmDetail(); }
    QString successTitle(qsizetype count) const override { return m_real->successTitle(count); }
    QString successDetail(const std::optional<QString>& title) const override { return m_real->successDetail(title); }

private:
    std::unique_ptr<pq::destinations::RejectDestinationControlling> m_real;
};

class ShotFolderSource final : public sources::PhotoSource {
public:
    ShotFolderSource(platform::DefaultsStore& defaults, pq::destinations::RejectFolderDestinationStore& folders)
        : m_destination(std::make_unique<pq::destinations::FolderRejectDestination>(
              pq::destinations::SourceRejectDestinationStore(QString(sources::foldersSourceId), defaults), folders, nullptr))
    {
    }
    QString id() const override { return QString(sources::foldersSourceId); }
    QString typeId() const override { return id(); }
    QString displayName() const override { return QStringLiteral("Folders"); }
    QString systemImage() const override { return {}; }
    bool supportsTrash() const override { return true; }
    pq::destinations::RejectDestinationControlling& rejectDestination() override { return m_destination; }
    sources::SourcePreferenceMarker preferenceMarker() const override { return {}; }
    void refreshAuthorizationState() override {}
    QCoro::Task<sources::PhotoAuthorizationState> requestAuthorization() override
    {
        co_return sources::PhotoAuthorizationState::authorized;
    }
    QCoro::Task<QList<sources::PhotoAlbumSummary>> loadAlbums() override { co_return {}; }
    QCoro::Task<std::vector<sources::AlbumOutlineNode>> loadAlbumOutline() override { co_return {}; }
    QCoro::Task<> loadAssets(sources::PhotoLibraryScope, sources::AssetBatchHandler) override { co_return; }
    void startWatching(const sources::PhotoLibraryScope&, sources::SourceChangeHandler) override {}
    void stopWatching() override {}

private:
    ShotDestination m_destination;
};

class NoSharing final : public pq::stats::CleanupSharingService {
public:
    QCoro::Task<std::vector<std::string>> uploadPendingEvents(pq::stats::CleanupStatsEnvelope) override { co_return {}; }
    QCoro::Task<std::optional<pq::stats::CleanupCommunitySummary>> fetchCommunitySummary() override
    {
        co_return std::nullopt;
    }
};

} // namespace

// Everything the session stands on, for as long as the picture takes.
class RailsHostWorld : public QObject {
public:
    RailsHostWorld(platform::DefaultsStore& defaults, QObject* parent)
        : QObject(parent)
        , m_folderStore(m_dir.filePath(QStringLiteral("rejects")))
        , m_stats(m_dir.filePath(QStringLiteral("cleanup-stats.json")), nullptr, m_sharing, m_clock)
    {
        auto catalog = std::make_shared<sources::PhotoSourceCatalog>(std::vector<std::shared_ptr<sources::PhotoSource>>{
            std::make_shared<ShotFolderSource>(defaults, m_folderStore)});
        session::SessionEnvironment environment{
            .defaults = defaults, .power = m_power, .clock = m_clock, .containerMonitor = m_containerMonitor,
            .folderMetadata = m_folderMetadata};
        environment.statistics.cleanup = &m_stats;
        m_session = session::PelloquintSession::make(QStringLiteral("rails.shots"), catalog, environment);
    }
    ~RailsHostWorld() override
    {
        // What holds the session goes first.
        qDeleteAll(children());
    }

    QTemporaryDir m_dir;
    pq::destinations::RejectFolderDestinationStore m_folderStore;
    platform::ManualClock m_clock;
    platform::FakePowerMonitor m_power;
    storage::UbiquitousCacheMonitor m_containerMonitor{m_clock};
    // The world's own: its session loads and stores its catalog's folder
    // files there.
    sources::FolderMetadataMemo m_folderMetadata;
    NoSharing m_sharing;
    pq::stats::CleanupStatsStore m_stats;
    std::shared_ptr<session::PelloquintSession> m_session;
};

ShotSession makeShotSession(ui::ShotContext& context)
{
    platform::DefaultsStore& defaults = context.services.defaults().store();
    defaults.setBool(QStringLiteral("rejectDestination.local.folders.configured"), true);
    defaults.setString(QStringLiteral("rejectDestination.local.folders.kind"), QStringLiteral("recoverableDelete"));
    auto* world = new RailsHostWorld(defaults, &context.owner);
    return ShotSession{world, world->m_session, &world->m_stats};
}

DecisionRailsController* makeShotController(ui::ShotContext& context, int keptCount, int rejectedCount)
{
    const ShotSession shot = makeShotSession(context);
    decisions::ReviewDecisionStore& store = *shot.session->decisions().store();
    sources::DedupAssetList scope;
    for (int i = 1; i <= keptCount; ++i) {
        auto asset = context.photos.asset(context.photos.add(i, i % 3 != 0));
        store.keep(asset, i % 2 == 0);
        scope.push_back(asset);
    }
    for (int i = 1; i <= rejectedCount; ++i) {
        auto asset = context.photos.asset(context.photos.add(20 + i, i % 3 != 1));
        store.reject(asset);
        scope.push_back(asset);
    }
    auto* controller = new DecisionRailsController(
        DecisionRailsServices{shot.session, &context.services.defaults().store(), &context.services.folderChooser(),
                              shot.statistics},
        shot.owner);
    controller->setScopeAssets(scope);
    return controller;
}

void commitForShot(DecisionRailsController& controller)
{
    controller.commitFlow()->commit();
    const QDeadlineTimer deadline(10000);
    while (!controller.commitFlow()->showCommitSummary() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace pq::ui::rails::shots
