/*
 * Joins one source's decision store to its files and keeps the two in step. The constructor makes
 * the store even when the files can't be opened, and then places a hold. `hydrate` takes the
 * photos' cloud identity and remembers the photo list; `reload` and `attachCloud` work with that
 * identity, so what they match depends on the last `hydrate` or `setCloudIdentity`. A change in
 * the watched folder goes through the settle timer to the catch-up, which waits for the store
 * folder's lock before it asks for a reload.
 */
#include "session/decisionfront.h"

#include <exception>
#include <utility>

#include <QDir>
#include <QFileInfo>

#include <QtDebug>

#include "decisions/dualreviewdecisionsstore.h"
#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "decisions/reviewdeviceid.h"
#include "platform/core/mainthread.h"
#include "session/texts/decisiontexts.h"
#include "sources/contracts/photosdedupasset.h"
#include "storage/cloud/storageroots.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/stores/storefolderlock.h"

namespace pq::session {

DecisionFront::DecisionFront(const QString& sourceId, const platform::StoreFolders& folders,
                             platform::DefaultsStore& defaults, platform::Clock& clock,
                             storage::UbiquitousCacheMonitor& monitor, storage::StoreProblems* problems,
                             CloudIdentifierLookup cloudIdentifierLookup, Host& host)
    : m_host(host), m_folders(folders), m_cloudIdentifierLookup(std::move(cloudIdentifierLookup))
{
    // Without a dual store the decisions live only in memory.
    storage::StoreEnvironment stores(clock);
    stores.syncedFolder = monitor.syncedFolder();
    stores.monitor = &monitor;
    stores.problems = problems;
    std::shared_ptr<decisions::DualReviewDecisionsStore> decisionFiles;
    std::optional<QString> unavailable;
    try {
        decisionFiles = decisions::DualReviewDecisionsStore::make(sourceId, stores, folders.root());
    } catch (const std::exception& e) {
        qInfo("review decisions store unavailable: %s", e.what());
        // Kept for later: the hold is placed on the persistence, which is made only further down.
        unavailable = QString::fromLocal8Bit(e.what());
    }
    m_store = std::make_shared<decisions::ReviewDecisionStore>(decisions::currentReviewDeviceId(defaults), clock);
    m_store->setSourceId(sourceId.toStdString());
    m_persistence =
        decisions::ReviewDecisionPersistence::make(m_store, std::move(decisionFiles), clock, &decisionTexts());
    if (unavailable) {
        // The stored decisions are unknown: nothing that depends on them runs.
        QString file;
        try {
            file = storage::sourceCacheFolder(folders.root(), sourceId, stores.syncedFolder) + u'/'
                   + decisions::FileReviewDecisionsStore::fileName;
        } catch (const std::exception&) {
            // Finding the folder can throw as well. The problem then names a relative path,
            // "Cache/abc/" plus the file name for a source `abc`, so that the hold is placed all
            // the same.
            file = QStringLiteral("Cache/") + sourceId + u'/' + decisions::FileReviewDecisionsStore::fileName;
        }
        m_persistence->holdFor(
            decisions::DecisionProblem::of(decisions::DecisionProblem::Kind::unopened, file, *unavailable), true);
    }
}

// A second call, or one without a local file, does nothing. When the folder can't be watched the
// watcher is dropped again, so a later call may try anew.
void DecisionFront::watchLocalFile()
{
    const auto& dual = m_persistence->dualStore();
    if (m_fileWatch || !dual || !dual->local())
        return;
    const QFileInfo file(dual->local()->fileURL());
    // Renames into the folder are what a write is: the folder is watched.
    QDir().mkpath(file.absolutePath());
    m_fileWatch = std::make_unique<QFileSystemWatcher>();
    if (!m_fileWatch->addPath(file.absolutePath())) {
        m_fileWatch.reset();
        return;
    }
    m_fileSettle = std::make_unique<QTimer>();
    m_fileSettle->setSingleShot(true);
    m_fileSettle->setInterval(fileSettleDelay);
    // Each change restarts the single-shot timer: changes at 0, 50 and 120 ms give one look, at
    // 270 ms. The timer is also the connection's context, so the captured pointer is not used once
    // the timer is gone.
    QObject::connect(m_fileWatch.get(), &QFileSystemWatcher::directoryChanged, m_fileSettle.get(),
                     [timer = m_fileSettle.get()] { timer->start(); });
    QObject::connect(m_fileSettle.get(), &QTimer::timeout, m_fileWatch.get(),
                     [this] { platform::spawn(catchUpWithOtherProcesses(), "review decisions catch-up"); });
}

// One pass runs at a time. A call during a pass only sets `m_catchUpAgain`, so three changes in
// the course of one pass lead to a single further pass.
platform::KeptTask<> DecisionFront::catchUpWithOtherProcesses()
{
    if (std::exchange(m_catchingUp, true)) {
        m_catchUpAgain = true;
        co_return;
    }
    // Used without a null check: the timer that starts this exists only after `watchLocalFile` has
    // found the dual store and its local file.
    const auto& dual = m_persistence->dualStore();
    do {
        // Cleared before the waits below, so that a change told during them is still seen at the
        // end of the loop. Clearing it after the read would lose that change.
        m_catchUpAgain = false;
        // A commit of another process holds the store's lock until it has
        // written its decisions: they are read once it is over.
        std::optional<QString> folder;
        try {
            folder = m_folders.root();
        } catch (const std::exception&) {
        }
        if (folder) {
            // Taken only to wait for its holder, and let go before the read.
            storage::StoreFolderLock::Holder hold = co_await storage::StoreFolderLock::acquireAsync(*folder);
            hold.release();
        }
        // Only another process's write: this one's own saves read nothing.
        const bool changed = co_await dual->local()->changedElsewhere();
        // Without photos from a hydration, `reload` returns false and reads nothing.
        if (changed && m_persistence->knowsStoredState()) {
            auto reloading = reload();
            co_await std::move(reloading);
        }
    } while (m_catchUpAgain);
    m_catchingUp = false;
}

void DecisionFront::holdForUnmergedDecisions(const LegacyMergeOutcome& outcome)
{
    if (!outcome.unmerged)
        return;
    // A hold seen once is about the command line's file as it was set aside.
    m_persistence->holdFor(outcome.unmerged->file, QString::fromLatin1(unmergedTitle), outcome.unmerged->message,
                           outcome.unmerged->lasting, outcome.unmerged->lasting ? QString() : outcome.unmerged->file);
}

DecisionFront::~DecisionFront() = default;

// Defined here because the conversion to the reader needs the full store type, which the header
// only declares.
const decisions::ReviewDecisionReader* DecisionFront::reader() const
{
    return m_store.get();
}

platform::KeptTask<> DecisionFront::hydrate(sources::DedupAssetList assets)
{
    std::vector<std::string> localIdentifiers;
    localIdentifiers.reserve(assets.size());
    for (const auto& asset : assets) {
        // Other kinds of asset give no identifier, yet stay in the list handed to the persistence.
        if (const auto* photo = dynamic_cast<const sources::PhotosDedupAsset*>(asset.get()))
            localIdentifiers.push_back(photo->libraryAsset()->localIdentifier);
    }
    m_cloudIdentity = decisions::PhotosCloudIdentitySnapshot::make(localIdentifiers, m_cloudIdentifierLookup);
    m_lastHydrateAssets = std::make_shared<const sources::DedupAssetList>(std::move(assets));
    co_await m_persistence->applyCloudIdentity(m_lastHydrateAssets, m_cloudIdentity.cloudTokenByLocal,
                                               m_cloudIdentity.localByCloudToken);
    // A commit that never finished is settled once the stored decisions are
    // known.
    if (m_persistence->knowsStoredState())
        co_await m_host.settleInterruptedCommit();
}

// An empty list returns before it is remembered, so the photos of the last hydration survive such
// a call.
platform::KeptTask<bool> DecisionFront::reload(std::shared_ptr<const sources::DedupAssetList> assets)
{
    std::shared_ptr<const sources::DedupAssetList> chosen = assets ? std::move(assets) : m_lastHydrateAssets;
    if (chosen->empty())
        co_return false;
    m_lastHydrateAssets = chosen;
    co_await m_persistence->reloadFromStore(chosen, m_cloudIdentity.cloudTokenByLocal,
                                            m_cloudIdentity.localByCloudToken);
    co_return true;
}

// `assets` must not be null: it becomes `m_lastHydrateAssets`, which `reload` dereferences
// unchecked. Unlike `reload`, an empty list is remembered and passed on.
platform::KeptTask<> DecisionFront::attachCloud(std::shared_ptr<const sources::DedupAssetList> assets)
{
    m_lastHydrateAssets = assets;
    co_await m_persistence->applyCloudIdentity(std::move(assets), m_cloudIdentity.cloudTokenByLocal,
                                               m_cloudIdentity.localByCloudToken);
}

void DecisionFront::flush()
{
    // Only started here: on return the file may not be written yet, which is why quitting goes
    // through `finishBeforeExit`.
    platform::spawn(m_persistence->saveIfChanged(), "review decisions flush");
}

void DecisionFront::finishBeforeExit()
{
    m_persistence->saveBeforeExit();
}

} // namespace pq::session
