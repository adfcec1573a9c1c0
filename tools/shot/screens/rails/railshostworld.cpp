/*
 * Builds a session for one screen, on a manual clock and in a temporary folder, and fills it with
 * decisions. makeShotSession() writes the destination choice to the shot's defaults and then
 * creates a RailsHostWorld, which owns the session and the parts it is built on.
 * makeShotController() starts from that, stores keeps and rejects in the session's decision store,
 * and makes the controller a child of the world. commitForShot() runs such a controller's commit
 * by processing events until the summary shows or the time is up.
 */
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
#include "support/scriptedsource.h"
#include "tests/ui/common/fixtures/fixturephotos.h"
#include "tests/ui/common/fixtures/shotregistry.h"
#include "ui/common/commonservices.h"
#include "ui/common/defaults.h"

namespace pq::ui::rails::shots {

namespace {

// The folder source of the test world: its choice and texts are the real
// folder destination's over the shot's defaults, its commits only say they
// trashed the photos.
std::shared_ptr<sources::PhotoSource> shotFolderSource(platform::DefaultsStore& defaults,
                                                       pq::destinations::RejectFolderDestinationStore& folders)
{
    auto real = std::make_unique<pq::destinations::FolderRejectDestination>(
        pq::destinations::SourceRejectDestinationStore(QString(sources::foldersSourceId), defaults), folders, nullptr);
    auto source = std::make_shared<pq::test::ScriptedSource>(
        QString(sources::foldersSourceId), std::make_shared<pq::test::ScriptedDestination>(std::move(real)));
    source->name = QStringLiteral("Folders");
    return source;
}

// Both coroutines finish without awaiting anything, so no network is touched: an upload yields an
// empty list whatever the envelope holds, and a fetch yields no summary.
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
            shotFolderSource(defaults, m_folderStore)});
        // Apart from the defaults, the environment is filled from this object's own members. Its
        // folders lie below the temporary directory, so what the session stores there goes with
        // the world.
        session::SessionEnvironment environment{
            .defaults = defaults, .power = m_power, .clock = m_clock, .containerMonitor = m_containerMonitor,
            .folders = platform::StoreFolders::below(m_dir.path()), .folderMetadata = m_folderMetadata};
        environment.statistics.cleanup = &m_stats;
        m_session = session::PelloquintSession::make(QStringLiteral("rails.shots"), catalog, environment);
    }
    ~RailsHostWorld() override
    {
        // What holds the session goes first.
        qDeleteAll(children());
    }

    // Must stay first: the paths of m_folderStore and m_stats are made from it. Being destroyed
    // last, it also removes the directory only after those stores are gone.
    QTemporaryDir m_dir;
    pq::destinations::RejectFolderDestinationStore m_folderStore;
    platform::ManualClock m_clock;
    platform::FakePowerMonitor m_power;
    storage::UbiquitousCacheMonitor m_containerMonitor{m_clock};
    // The world's own: its session loads and stores its catalog's folder
    // files there.
    std::shared_ptr<sources::FolderMetadataMemo> m_folderMetadata = std::make_shared<sources::FolderMetadataMemo>();
    NoSharing m_sharing;
    pq::stats::CleanupStatsStore m_stats;
    // Declared last, so this reference is dropped before the clock, the monitors and the
    // statistics are destroyed.
    std::shared_ptr<session::PelloquintSession> m_session;
};

ShotSession makeShotSession(ui::ShotContext& context)
{
    platform::DefaultsStore& defaults = context.services.defaults().store();
    defaults.setBool(QStringLiteral("rejectDestination.local.folders.configured"), true);
    defaults.setString(QStringLiteral("rejectDestination.local.folders.kind"), QStringLiteral("recoverableDelete"));
    // Created once both settings are in the defaults it is given. The returned statistics pointer
    // points into the world, so it is valid only while the world lives.
    auto* world = new RailsHostWorld(defaults, &context.owner);
    return ShotSession{world, world->m_session, &world->m_stats};
}

DecisionRailsController* makeShotController(ui::ShotContext& context, int keptCount, int rejectedCount)
{
    const ShotSession shot = makeShotSession(context);
    decisions::ReviewDecisionStore& store = *shot.session->decisions().store();
    sources::DedupAssetList scope;
    // Counts of 3 and 2 keep photos 1, 2 and 3, with 2 as the favourite, and reject 21 and 22; the
    // scope lists those five in that order. The offset of 20 keeps the groups apart while
    // keptCount is at most 20. Zero counts give an empty scope.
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
    // Events are processed in passes of at most 50 ms, because the commit needs the event loop to
    // get to its summary. If ten seconds run out first, the function returns just the same,
    // without telling the caller.
    const QDeadlineTimer deadline(10000);
    while (!controller.commitFlow()->showCommitSummary() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace pq::ui::rails::shots
