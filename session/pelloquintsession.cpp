#include "session/pelloquintsession.h"

#include <exception>
#include <filesystem>

#include <QCoreApplication>
#include <QFile>
#include <QtDebug>

#include "decisions/dualreviewdecisionsstore.h"
#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "decisions/reviewdeviceid.h"
#include "platform/core/apppaths.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/mainthread.h"
#include "platform/power/systempowermonitor.h"
#include "sources/contracts/photosdedupasset.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/dedupstore/dualdedupresultstore.h"
#include "storage/librarysqlitestore.h"

namespace pq::session {

PelloquintSession::Phase PelloquintSession::Phase::analyzing(std::int64_t done, std::int64_t total)
{
    Phase phase(Kind::analyzing);
    phase.m_done = done;
    phase.m_total = total;
    return phase;
}

PelloquintSession::Phase PelloquintSession::Phase::failed(QString message)
{
    Phase phase(Kind::failed);
    phase.m_message = std::move(message);
    return phase;
}

std::shared_ptr<PelloquintSession> PelloquintSession::make(QString cacheSourceId,
                                                          std::shared_ptr<sources::PhotoSourceCatalog> photoSourceCatalog,
                                                          Environment environment)
{
    // The last owner may let go on a worker thread (a task's frame ending
    // there); the session and its stores are torn down on the main thread.
    auto destroy = [](PelloquintSession* session) {
        if (platform::isMainThread())
            delete session;
        else
            platform::postToMainThread([session] { delete session; });
    };
    std::shared_ptr<PelloquintSession> session(
        new PelloquintSession(Passkey{}, std::move(cacheSourceId), std::move(photoSourceCatalog), environment), destroy);
    session->installRemoteChangeHandler();
    return session;
}

PelloquintSession::PelloquintSession(Passkey, QString cacheSourceId,
                                     std::shared_ptr<sources::PhotoSourceCatalog> photoSourceCatalog,
                                     Environment environment)
    : m_defaults(environment.defaults ? environment.defaults : &platform::DefaultsStore::standard())
    , m_clock(environment.clock ? environment.clock : &platform::Clock::system())
    , m_containerMonitor(environment.containerMonitor ? environment.containerMonitor
                                                      : &storage::UbiquitousCacheMonitor::shared())
    , m_cloudIdentifierLookup(std::move(environment.cloudIdentifierLookup))
    , m_cacheSourceId(std::move(cacheSourceId))
    , m_photoSourceCatalog(std::move(photoSourceCatalog))
{
    if (environment.power) {
        m_power = environment.power;
    } else {
        m_ownPower = std::make_unique<platform::SystemPowerMonitor>();
        m_power = m_ownPower.get();
    }
    // Before the preference is known: the power state alone.
    m_powerBudget = m_power->isLowPowerModeEnabled() ? PowerBudget::constrained
                                                      : powerBudgetFromPowerSources(*m_power);
    makeStores();
    m_scanPowerPreference = scanPowerPreferenceFromStored(m_defaults->string(QString::fromLatin1(scanPowerPreferenceKey)));
    setPowerBudget(currentPowerBudget());
    startDualMonitorIfNeeded();
}

PelloquintSession::~PelloquintSession()
{
    // Running tasks are left alone: they hold the session while their body
    // runs, and a task not yet begun finds it gone and ends.
    if (!platform::isMainThread())
        qWarning("PelloquintSession destroyed off the main thread");
}

void PelloquintSession::makeStores()
{
    storage::StoreEnvironment stores;
    stores.clock = m_clock;
    stores.monitor = m_containerMonitor;
    try {
        m_resultStore = storage::DualDedupResultStore::make(m_cacheSourceId, stores);
    } catch (const std::exception& e) {
        // Without it the dedup result cache lives only in memory.
        qInfo("dedup result store unavailable: %s", e.what());
        m_resultStore.reset();
    }
    m_cacheStoreAvailable = m_resultStore != nullptr;

    // Without a dual store the decisions live only in memory.
    std::shared_ptr<decisions::DualReviewDecisionsStore> decisionFiles;
    try {
        decisionFiles = decisions::DualReviewDecisionsStore::make(m_cacheSourceId, stores);
    } catch (const std::exception& e) {
        qInfo("review decisions store unavailable: %s", e.what());
    }
    m_decisions = std::make_shared<decisions::ReviewDecisionStore>(decisions::currentReviewDeviceId(*m_defaults),
                                                                   *m_clock);
    m_decisions->setSourceId(m_cacheSourceId.toStdString());
    m_decisionPersistence = decisions::ReviewDecisionPersistence::make(m_decisions, std::move(decisionFiles), *m_clock);
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { finishDecisionsBeforeExit(); });

    try {
        const QString folder = platform::sourceCacheDirectory(m_cacheSourceId);
        m_catalogStore = storage::LibrarySQLiteStore::open(std::filesystem::path(QFile::encodeName(folder).toStdString()),
                                                           m_cacheSourceId.toStdString());
    } catch (const std::exception& e) {
        // The catalog stays absent: every catalog operation does nothing.
        qInfo("library catalog unavailable: %s", e.what());
        m_catalogStore.reset();
    }
}

QCoro::Task<> PelloquintSession::hydrateDecisions(sources::DedupAssetList assets)
{
    const auto keep = shared_from_this();
    std::vector<std::string> localIdentifiers;
    localIdentifiers.reserve(assets.size());
    for (const auto& asset : assets) {
        if (const auto* photo = dynamic_cast<const sources::PhotosDedupAsset*>(asset.get()))
            localIdentifiers.push_back(photo->libraryAsset()->localIdentifier);
    }
    m_cloudIdentity = decisions::PhotosCloudIdentitySnapshot::make(localIdentifiers, m_cloudIdentifierLookup);
    m_lastHydrateAssets = assets;
    co_await m_decisionPersistence->applyCloudIdentity(std::move(assets), m_cloudIdentity.cloudTokenByLocal,
                                                       m_cloudIdentity.localByCloudToken);
}

QCoro::Task<> PelloquintSession::reloadDecisions()
{
    const auto keep = shared_from_this();
    if (m_lastHydrateAssets.empty())
        co_return;
    co_await m_decisionPersistence->reloadFromStore(m_lastHydrateAssets, m_cloudIdentity.cloudTokenByLocal,
                                                    m_cloudIdentity.localByCloudToken);
}

void PelloquintSession::flushDecisions()
{
    platform::spawn(m_decisionPersistence->saveNow(), "review decisions flush");
}

void PelloquintSession::finishDecisionsBeforeExit()
{
    m_decisionPersistence->saveBeforeExit();
}

PowerBudget PelloquintSession::currentPowerBudget() const
{
    return session::powerBudget(m_scanPowerPreference, *m_power);
}

void PelloquintSession::setScanPowerPreference(ScanPowerPreference preference)
{
    if (preference == m_scanPowerPreference)
        return;
    setScanPowerPreferenceValue(preference);
    m_defaults->setString(QString::fromLatin1(scanPowerPreferenceKey), rawValue(preference));
    setPowerBudget(currentPowerBudget());
    recomputeScanFlags();
}

void PelloquintSession::setScanPowerPreferenceValue(ScanPowerPreference value)
{
    m_scanPowerPreference = value;
    Q_EMIT scanPowerPreferenceChanged();
}

// Each assignment is announced, also of an equal value: observers count on
// hearing every write.
#define PQ_PUBLISHED_SETTER(Type, name, Name)                                                                          \
    void PelloquintSession::set##Name(Type value)                                                                      \
    {                                                                                                                  \
        m_##name = std::move(value);                                                                                   \
        Q_EMIT name##Changed();                                                                                        \
    }

PQ_PUBLISHED_SETTER(Phase, phase, Phase)
PQ_PUBLISHED_SETTER(std::optional<kit::ReviewPlan>, plan, Plan)
PQ_PUBLISHED_SETTER(qint64, analyzedCount, AnalyzedCount)
PQ_PUBLISHED_SETTER(QString, scopeTitle, ScopeTitle)
PQ_PUBLISHED_SETTER(std::optional<destinations::PhotosCommitResult>, lastCommit, LastCommit)
PQ_PUBLISHED_SETTER(bool, isCommitting, IsCommitting)
PQ_PUBLISHED_SETTER(std::optional<QString>, commitError, CommitError)
PQ_PUBLISHED_SETTER(GroupScanMap, groupScans, GroupScans)
PQ_PUBLISHED_SETTER(qint64, scanFinishedCount, ScanFinishedCount)
PQ_PUBLISHED_SETTER(qint64, scanTotalCount, ScanTotalCount)
PQ_PUBLISHED_SETTER(bool, isScanning, IsScanning)
PQ_PUBLISHED_SETTER(bool, isIntentScanning, IsIntentScanning)
PQ_PUBLISHED_SETTER(std::optional<QString>, intentScanGroupID, IntentScanGroupID)
PQ_PUBLISHED_SETTER(std::optional<QString>, intentScanTitle, IntentScanTitle)
PQ_PUBLISHED_SETTER(std::optional<LeafScanProgress>, leafScanProgress, LeafScanProgress)
PQ_PUBLISHED_SETTER(bool, isPaused, IsPaused)
PQ_PUBLISHED_SETTER(bool, canResumeBackgroundScan, CanResumeBackgroundScan)
PQ_PUBLISHED_SETTER(qint64, groupsWithStacksCount, GroupsWithStacksCount)
PQ_PUBLISHED_SETTER(qint64, startupPrefixTerminalCount, StartupPrefixTerminalCount)
PQ_PUBLISHED_SETTER(PowerBudget, powerBudget, PowerBudget)
PQ_PUBLISHED_SETTER(qint64, cacheHydratedCount, CacheHydratedCount)

#undef PQ_PUBLISHED_SETTER

} // namespace pq::session
