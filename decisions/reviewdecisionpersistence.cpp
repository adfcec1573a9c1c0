#include "decisions/reviewdecisionpersistence.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <QDateTime>
#include <QFileInfo>
#include <QObject>

#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

#include "decisions/liveenvelope.h"
#include "decisions/parkeddecisionresolver.h"
#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "storage/cloud/ubiquitouscontainer.h"
#include "storage/stores/storefolderlock.h"
#include "storage/stores/storeproblems.h"
#include "storage/stores/unreadablestorefileerror.h"

namespace pq::decisions {

namespace {

// Holds the file store while the note waits its turn behind the saves: the
// persistence may be gone by then.
QCoro::Task<> noteTakenIn(std::shared_ptr<FileReviewDecisionsStore> local, std::uint64_t merges)
{
    co_await local->noteTakenIn(merges);
}

// The hydration's write-back of the local copy; a failure is told and waits
// for the next save.
QCoro::Task<> writeLocalCopy(std::weak_ptr<ReviewDecisionPersistence> weak,
                             std::shared_ptr<FileReviewDecisionsStore> local, ReviewDecisionsEnvelope envelope,
                             std::function<void(const std::exception*)> done)
{
    std::exception_ptr failure;
    try {
        co_await local->save(std::move(envelope));
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    co_await platform::resumeOnMainThread();
    if (!weak.lock())
        co_return;
    if (!failure) {
        done(nullptr);
        co_return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        done(&error);
    }
}

// Where the synced copy is, or would be: below the synced folder, named
// from there while no synced folder is there.
QString syncedFilePath(const DualReviewDecisionsStore* dual, const std::string& sourceId)
{
    if (dual && dual->cloud())
        return dual->cloud()->fileURL();
    const QString below =
        QStringLiteral("Cache/") + QString::fromStdString(sourceId) + u'/' + FileReviewDecisionsStore::fileName;
    const std::optional<QString> folder = dual ? dual->environment().syncedFolder.applicationFolder() : std::nullopt;
    return folder ? *folder + u'/' + below : below;
}

QString describe(const std::exception& error)
{
    return QString::fromLocal8Bit(error.what());
}

QCoro::Task<> saveAndSignal(std::shared_ptr<ReviewDecisionPersistence> persistence, std::shared_ptr<bool> done)
{
    co_await persistence->saveIfChanged();
    *done = true;
}

} // namespace

std::shared_ptr<ReviewDecisionPersistence> ReviewDecisionPersistence::make(std::shared_ptr<ReviewDecisionStore> store,
                                                                           std::shared_ptr<DualReviewDecisionsStore> dual,
                                                                           platform::Clock& clock,
                                                                           const DecisionTexts* texts)
{
    auto persistence = std::make_shared<ReviewDecisionPersistence>(std::move(store), std::move(dual), clock, texts);
    if (persistence->m_dual) {
        // A synced copy loaded alone is written here by the next save (or
        // the flush, or quitting), not once more at the load.
        persistence->m_dual->copiesCloudCopyHere = false;
        persistence->installSaveAction();
        std::weak_ptr<ReviewDecisionPersistence> weak = persistence;
        std::weak_ptr<DecisionHoldPolicy> holds = persistence->m_holds;
        persistence->m_dual->setBeforeSettingAside([holds](QString file, QString reason) {
            return DecisionHoldPolicy::holdBeforeSettingAside(holds, std::move(file), std::move(reason));
        });
        // A decision made while another process holds the store is
        // journalled in the turn it is made, and those made before the wait
        // began as soon as it begins.
        persistence->m_changes =
            QObject::connect(persistence->m_store.get(), &ReviewDecisionReader::changed, persistence->m_store.get(),
                             [weak] {
                                 if (const auto self = weak.lock())
                                     self->journalIfHeld();
                             });
        persistence->m_waits = storage::StoreFolderLock::observeWaits([weak] {
            platform::postToMainThread([weak] {
                if (const auto self = weak.lock())
                    self->journalIfHeld();
            });
        });
    }
    return persistence;
}

ReviewDecisionPersistence::ReviewDecisionPersistence(std::shared_ptr<ReviewDecisionStore> store,
                                                     std::shared_ptr<DualReviewDecisionsStore> dual,
                                                     platform::Clock& clock, const DecisionTexts* texts)
    : m_store(std::move(store))
    , m_dual(std::move(dual))
    , m_clock(clock)
    , m_reports(std::make_shared<DecisionProblemReports>(m_dual ? m_dual->environment().problems : nullptr, texts))
    , m_resolver(std::make_shared<ParkedDecisionResolver>(m_store))
{
    std::shared_ptr<UnseenDecisionHolds> unseen;
    if (m_dual) {
        const std::shared_ptr<FileReviewDecisionsStore>& local = m_dual->local();
        unseen = std::make_shared<UnseenDecisionHolds>(QFileInfo(local->fileURL()).path(), local->lockFolder(),
                                                       *m_dual->environment().fileOps);
        m_journal = std::make_shared<ReviewDecisionsJournal>(QFileInfo(local->fileURL()).path(), m_store->sourceId());
    }
    // What still stands of the files holds first: held by the policy, which
    // may outlive this.
    m_holds = std::make_shared<DecisionHoldPolicy>(
        m_reports, std::move(unseen), [reports = m_reports, dual = m_dual, sourceId = m_store->sourceId()] {
            std::vector<DecisionProblem> holds;
            if (!dual)
                return holds;
            if (const std::optional<DecisionCause>& failure = reports->loadFailure())
                holds.push_back(DecisionProblem::of(DecisionProblem::Kind::unreadable, dual->local()->fileURL(),
                                                    *failure));
            if (const std::optional<QString> cloud = dual->cloudProblem())
                holds.push_back(DecisionProblem::of(DecisionProblem::Kind::cloudUnusable,
                                                    syncedFilePath(dual.get(), sourceId), *cloud));
            return holds;
        });
    // What this device decided before this run is on disk, or in a journal
    // of its own.
    m_writtenUntil = kit::Date{m_store->clock().wallSecondsSince1970()};
}

ReviewDecisionPersistence::~ReviewDecisionPersistence()
{
    QObject::disconnect(m_changes);
    if (m_store && m_dual) {
        m_store->setSaveAction({});
        m_dual->setBeforeSettingAside({});
    }
}

void ReviewDecisionPersistence::installSaveAction()
{
    std::weak_ptr<ReviewDecisionPersistence> weak = weak_from_this();
    m_store->setSaveAction([weak] {
        if (const auto self = weak.lock()) {
            self->m_unsaved = true;
            platform::spawn(self->saveNow(), "review decisions save");
        }
    });
}

void ReviewDecisionPersistence::cancelScheduledSave()
{
    if (!m_store->isSaveScheduled())
        return;
    // Dropping the action stops the store's debounce timer.
    m_store->setSaveAction({});
    installSaveAction();
}

bool ReviewDecisionPersistence::hasLocalState() const
{
    return !m_store->liveAssetDecisions().empty() || !m_store->parkedAssets().empty() || !m_store->records().empty();
}

QCoro::Task<> ReviewDecisionPersistence::applyCloudIdentity(sources::DedupAssetList assets,
                                                            storage::CloudIdentifierMap cloudTokenByLocal,
                                                            storage::CloudIdentifierMap localByCloudToken)
{
    return applyCloudIdentity(std::make_shared<const sources::DedupAssetList>(std::move(assets)),
                              std::move(cloudTokenByLocal), std::move(localByCloudToken));
}

platform::KeptTask<> ReviewDecisionPersistence::applyCloudIdentity(std::shared_ptr<const sources::DedupAssetList> assets,
                                                                   storage::CloudIdentifierMap cloudTokenByLocal,
                                                                   storage::CloudIdentifierMap localByCloudToken)
{
    auto setting = m_resolver->setCloudMaps(assets, std::move(cloudTokenByLocal), std::move(localByCloudToken));
    co_await std::move(setting);
    if (m_didLoadFromDisk)
        co_return;
    if (m_firstLoadRunning) {
        // The first load under way applies what the files hold, and a large
        // file is read once: this caller returns once it has, since it reads
        // the decisions next.
        auto waiter = std::make_shared<QPromise<void>>();
        waiter->start();
        QFuture<void> applied = waiter->future();
        m_firstLoadWaiters.push_back(std::move(waiter));
        co_await applied;
        co_return;
    }
    m_firstLoadRunning = true;
    const auto endFirstLoad = [this] {
        m_firstLoadRunning = false;
        for (const auto& waiter : std::exchange(m_firstLoadWaiters, {}))
            waiter->finish();
    };
    try {
        auto hydrating = hydrateFromStore(assets, hasLocalState());
        co_await std::move(hydrating);
    } catch (...) {
        endFirstLoad();
        throw;
    }
    endFirstLoad();
    // A reload asked for meanwhile: only what changed after the first load
    // read it is read again.
    if (std::exchange(m_reloadAfterFirstLoad, false) && m_didLoadFromDisk && !m_reports->loadFailure()) {
        // A named task: g++ 12 resumes a coroutine whose if-condition awaits
        // a temporary task in a frame it has already let go of.
        auto looking = m_dual->changedSinceLastLoad();
        if (co_await std::move(looking)) {
            auto again = hydrateFromStore(m_lastAssets, true);
            co_await std::move(again);
        }
    }
    if (!m_didLoadFromDisk) {
        // Nothing applied: decisions made during the load find their photos.
        auto again = m_resolver->setCloudMaps(assets, m_store->cloudTokenByLocal(), m_store->localByCloudToken());
        co_await std::move(again);
    }
}

QCoro::Task<> ReviewDecisionPersistence::reloadFromStore(sources::DedupAssetList assets,
                                                         storage::CloudIdentifierMap cloudTokenByLocal,
                                                         storage::CloudIdentifierMap localByCloudToken)
{
    return reloadFromStore(std::make_shared<const sources::DedupAssetList>(std::move(assets)),
                           std::move(cloudTokenByLocal), std::move(localByCloudToken));
}

platform::KeptTask<> ReviewDecisionPersistence::reloadFromStore(std::shared_ptr<const sources::DedupAssetList> assets,
                                                                storage::CloudIdentifierMap cloudTokenByLocal,
                                                                storage::CloudIdentifierMap localByCloudToken)
{
    auto setting = m_resolver->setCloudMaps(assets, std::move(cloudTokenByLocal), std::move(localByCloudToken));
    co_await std::move(setting);
    // The first load reads what is there now; what changes after its read is
    // looked for once it ends. A large file is not read twice at once.
    if (m_firstLoadRunning) {
        m_reloadAfterFirstLoad = true;
        co_return;
    }
    // Neither file changed since it was last read or written here: the live
    // state already holds what they hold, and a large file is not read again.
    if (m_dual && m_didLoadFromDisk && !m_reports->loadFailure()) {
        // Named, and awaited only once m_dual is known: g++ 12 mishandles an
        // awaited temporary in a condition.
        auto looking = m_dual->changedSinceLastLoad();
        if (!co_await std::move(looking))
            co_return;
    }
    auto hydrating = hydrateFromStore(std::move(assets), m_didLoadFromDisk || hasLocalState());
    co_await std::move(hydrating);
}

void ReviewDecisionPersistence::learnStoredState()
{
    m_cloudAtLastLoad = m_dual->cloud() != nullptr;
    // A cloud copy that is there but could not be read is not written over
    // until a load has read it. The local copy was read (or is not there),
    // so saves still write it: holding them back would lose every decision
    // of this run while the cloud copy stays unreadable.
    const bool cloudUnread =
        m_dual->cloud() && m_dual->cloud()->lastLoadOutcome() == FileReviewDecisionsStore::LoadOutcome::failed;
    if (!cloudUnread)
        m_knewCloud = m_dual->cloud() != nullptr;
    if (m_knowsStoredState)
        return;
    m_knowsStoredState = true;
    if (m_saveHeldBack || hasLocalState()) {
        m_saveHeldBack = false;
        m_store->scheduleSave();
    }
}

QString ReviewDecisionPersistence::filePath() const
{
    return m_dual ? m_dual->local()->fileURL() : QString();
}

QString ReviewDecisionPersistence::cloudFilePath() const
{
    return syncedFilePath(m_dual.get(), m_store->sourceId());
}

std::vector<DecisionProblem> ReviewDecisionPersistence::decisionDependentProblems() const
{
    return m_holds->holds();
}

QStringList ReviewDecisionPersistence::decisionDependentHolds() const
{
    return m_holds->messages();
}

std::optional<QString> ReviewDecisionPersistence::decisionDependentHold() const
{
    return m_holds->message();
}

std::optional<QString> ReviewDecisionPersistence::decisionDependentHoldTitle() const
{
    return m_holds->title();
}

bool ReviewDecisionPersistence::isWaitingForGoAhead() const
{
    return m_holds->isWaitingForGoAhead();
}

void ReviewDecisionPersistence::goAhead()
{
    m_holds->goAhead();
}

void ReviewDecisionPersistence::holdFor(const DecisionProblem& problem, bool lasting)
{
    m_holds->holdFor(problem, lasting);
}

void ReviewDecisionPersistence::holdFor(const QString& file, const QString& title, const QString& message,
                                        bool lasting, const QString& aside)
{
    m_holds->holdFor(
        DecisionProblem::of(DecisionProblem::Kind::told, file).from(QString(), aside).saying(title, message),
        lasting);
}

const std::shared_ptr<UnseenDecisionHolds>& ReviewDecisionPersistence::unseenHolds() const
{
    return m_holds->unseen();
}

const std::optional<QString>& ReviewDecisionPersistence::saveError() const
{
    return m_reports->saveError();
}

platform::KeptTask<> ReviewDecisionPersistence::noteSetAside()
{
    // A local file of another source or version, kept aside.
    if (std::optional<DualReviewDecisionsStore::IncompatibleAside> aside = m_dual->takeIncompatibleAside()) {
        auto holding = m_holds->holdUntilSeen(
            DecisionProblem::of(DecisionProblem::Kind::setAside, aside->asidePath, aside->reason)
                .from(aside->file, aside->asidePath),
            aside->file, false);
        co_await std::move(holding);
    }
    // The synced copy, damaged (what it held whole was kept) or not usable.
    if (std::optional<DualReviewDecisionsStore::CloudAside> aside = m_dual->takeCloudAside()) {
        auto holding = m_holds->holdUntilSeen(
            DecisionProblem::of(aside->damaged ? DecisionProblem::Kind::cloudDamaged
                                               : DecisionProblem::Kind::cloudSetAside,
                                aside->asidePath, aside->reason)
                .from(aside->file, aside->asidePath)
                .keeping(aside->keptAssets, aside->keptStacks),
            aside->file, false);
        co_await std::move(holding);
    }
}

platform::KeptTask<> ReviewDecisionPersistence::noteSalvage(const DualReviewDecisionsStore::Salvage& salvage)
{
    auto holding = m_holds->holdUntilSeen(
        DecisionProblem::of(DecisionProblem::Kind::damaged, filePath(), salvage.reason)
            .from(salvage.file, salvage.asidePath)
            .keeping(salvage.kept ? salvage.kept->assets.size() : 0, salvage.kept ? salvage.kept->stacks.size() : 0),
        QString(), false);
    co_await std::move(holding);
}

void ReviewDecisionPersistence::journalIfHeld()
{
    if (!m_journal || m_dual->local()->lockFolder().isEmpty()
        || !storage::StoreFolderLock::isWaiting(m_dual->local()->lockFolder()))
        return;
    const ReviewDecisionStore& store = *m_store;
    ReviewDecisionsEnvelope entry;
    entry.sourceId = store.sourceId();
    entry.updatedAt = kit::Date{store.clock().wallSecondsSince1970()};
    entry.deviceId = store.deviceId();
    entry.seqCounter = store.seqCounter();
    std::vector<std::string> texts;
    const auto fresh = [&](const auto& persisted) {
        std::string text = persisted.toJson().dump();
        if (m_journalled.contains(text))
            return false;
        texts.push_back(std::move(text));
        return true;
    };
    for (const auto& [uri, live] : store.liveAssetDecisions()) {
        if (live.updatedByDeviceId != store.deviceId() || live.updatedAt < m_writtenUntil)
            continue;
        PersistedAssetDecision decision = persistedDecision(live);
        if (fresh(decision))
            entry.assets.push_back(std::move(decision));
    }
    for (const auto& [key, record] : store.records()) {
        if (record.updatedByDeviceId != store.deviceId() || record.updatedAt < m_writtenUntil)
            continue;
        PersistedStackRecord persisted = persistedRecord(record, store.cloudTokenByLocal());
        if (fresh(persisted))
            entry.stacks.push_back(std::move(persisted));
    }
    if (entry.assets.empty() && entry.stacks.empty())
        return;
    try {
        m_journal->append(entry);
    } catch (const std::exception& error) {
        noteJournalFailure(error);
        return;
    }
    for (std::string& text : texts)
        m_journalled.insert(std::move(text));
    m_newestJournalled = std::max({m_newestJournalled, latestUpdate(entry.assets), latestUpdate(entry.stacks)});
    m_reports->journalWritten();
}

void ReviewDecisionPersistence::noteWritten(kit::Date madeAt, std::uint64_t appends, const QStringList& taken)
{
    m_writtenUntil = std::max(m_writtenUntil, madeAt);
    // The own journal goes once a save holds every entry in it: each was
    // appended before its envelope was made, or decided before.
    if (m_journal && m_journal->appends() > 0
        && (m_journal->appends() == appends || m_newestJournalled < madeAt)) {
        m_journal->clearOwn();
        m_journalled.clear();
        m_newestJournalled = kit::Date{-std::numeric_limits<double>::infinity()};
    }
    if (taken.isEmpty())
        return;
    ReviewDecisionsJournal::remove(taken);
    for (const QString& file : taken)
        m_journalsTaken.removeAll(file);
}

platform::KeptTask<std::optional<ReviewDecisionsEnvelope>> ReviewDecisionPersistence::takeUpJournals()
{
    if (!m_journal)
        co_return std::nullopt;
    const QString stamp = QDateTime::fromSecsSinceEpoch(qint64(m_store->clock().wallSecondsSince1970()), Qt::UTC)
                              .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    ReviewDecisionsJournal::Taken taken = m_journal->takeUpEnded(stamp);
    // Removed by a save only once their entries are in the store.
    m_journalsReading = taken.files;
    for (const ReviewDecisionsJournal::Damaged& damaged : taken.damaged) {
        auto holding = m_holds->holdUntilSeen(
            DecisionProblem::of(DecisionProblem::Kind::journalDamaged, damaged.asidePath, damaged.reason)
                .from(damaged.file, damaged.asidePath)
                .keeping(damaged.keptAssets, damaged.keptStacks),
            QString(), false);
        co_await std::move(holding);
    }
    if (taken.entries) {
        taken.entries->schemaVersion = ReviewDecisionsEnvelope::currentSchemaVersion;
        taken.entries->sourceId = m_store->sourceId();
    }
    co_return std::move(taken.entries);
}

void ReviewDecisionPersistence::noteJournalFailure(const std::exception& error)
{
    const QString file = m_journal->ownPath().isEmpty() ? QFileInfo(filePath()).path() : m_journal->ownPath();
    m_reports->journalFailed(file, causeOf(error));
}

platform::KeptTask<> ReviewDecisionPersistence::hydrateFromStore(std::shared_ptr<const sources::DedupAssetList> assets, bool hadLocalState)
{
    if (!m_dual)
        co_return;
    if (!assets)
        assets = std::make_shared<const sources::DedupAssetList>();
    m_lastAssets = assets;
    // What an earlier run found and the user has not seen holds this run too.
    co_await m_holds->takeUpNoted();
    std::optional<ReviewDecisionsEnvelope> loaded;
    std::optional<DecisionCause> failure;
    m_holds->takeSettingAside();
    try {
        loaded = co_await m_dual->load();
    } catch (const storage::UnreadableStoreFileError& error) {
        failure = error.detail();
    } catch (const std::exception& error) {
        failure = causeOf(error);
    }
    co_await platform::resumeOnMainThread();
    m_reports->cloudState(cloudFilePath(), m_dual->cloudProblem());
    if (failure) {
        // The file could not be moved aside after all: it holds as one that
        // cannot be read, not as news.
        if (const std::optional<QString> file = m_holds->takeSettingAside())
            m_holds->withdraw(*file);
        // What the file holds is unknown: it stays, and saves and commits
        // hold until a load reads it.
        m_reports->loadFailed(filePath(), *failure);
        co_return;
    }
    // The synced copy could not be kept aside after all: it holds as one
    // that cannot be used, not as news.
    if (const std::optional<QString> file = m_holds->takeSettingAside();
        file && *file == cloudFilePath() && m_dual->cloudProblem())
        m_holds->withdraw(*file);
    m_reports->loadSucceeded(filePath());
    if (std::optional<DualReviewDecisionsStore::Salvage> salvage = m_dual->takeSalvage())
        co_await noteSalvage(*salvage);
    co_await noteSetAside();
    // What the local file held when it was read, other processes' writes
    // merged into it included.
    const std::uint64_t mergesRead = m_dual->local()->mergesReadByLastLoad();
    // Decisions of a process that ended while another one held the store
    // join what was loaded, and are saved.
    std::optional<ReviewDecisionsEnvelope> journalled = co_await takeUpJournals();
    if (journalled) {
        if (!loaded)
            loaded = std::move(journalled);
        else if (loaded->sourceId == m_store->sourceId()
                 && loaded->schemaVersion == ReviewDecisionsEnvelope::currentSchemaVersion)
            loaded = mergeReviewDecisionEnvelopes(*loaded, *journalled);
    }
    const bool tookUpJournals = journalled.has_value();
    if (!loaded) {
        // Neither copy there (an unusable local file was set aside).
        learnStoredState();
        co_return;
    }
    if (loaded->sourceId != m_store->sourceId()
        || loaded->schemaVersion != ReviewDecisionsEnvelope::currentSchemaVersion)
        co_return;

    // The photos' index is made off the main thread; what the store holds
    // is read when it is made.
    auto indexing = m_resolver->resolvingIndex(assets, m_store->cloudTokenByLocal());
    auto index = co_await std::move(indexing);

    // Taken now, not before the load: a decision recorded while the load was
    // in flight is local state and must be merged, not replaced.
    const bool merging = hadLocalState || hasLocalState();
    auto applied = std::make_shared<ReviewDecisionsEnvelope>();
    if (merging)
        *applied = mergeReviewDecisionEnvelopes(makeEnvelope(), *loaded);
    else
        *applied = std::move(*loaded);
    // Resolved against the photos on a worker into a state of its own, taken
    // in one turn: a large file held the window for seconds. A decision made
    // meanwhile is laid over it when it is taken.
    const std::uint64_t preparation = m_store->beginPreparing();
    std::shared_ptr<ReviewDecisionStore::NextState> prepared;
    try {
        auto preparing = platform::runDetached(
            platform::TaskPriority::userInitiated,
            [applied, index, held = m_store->heldAssets(), cloudTokenByLocal = m_store->cloudTokenByLocal(),
             deviceId = m_store->deviceId(), clock = &m_store->clock()]() mutable {
                return std::shared_ptr<ReviewDecisionStore::NextState>(ReviewDecisionStore::prepareEnvelope(
                    *applied, *index, held, std::move(cloudTokenByLocal), std::move(deviceId), *clock));
            });
        prepared = co_await std::move(preparing);
    } catch (...) {
        m_store->abandonPreparing();
        throw;
    }
    co_await platform::resumeOnMainThread();
    m_store->adoptNext(*prepared, preparation);
    // Saves made from here on hold what the file held; those made before
    // still merge it.
    platform::spawn(noteTakenIn(m_dual->local(), mergesRead), "review decisions taken in");
    if (tookUpJournals) {
        for (const QString& file : std::exchange(m_journalsReading, {})) {
            if (!m_journalsTaken.contains(file))
                m_journalsTaken << file;
        }
    }
    platform::releaseOnWorker(std::move(index));
    // The state replaced is let go of on a worker too.
    platform::startOnPool(platform::workerPool(platform::TaskPriority::utility),
                          [prepared = std::move(prepared)]() mutable { prepared.reset(); });
    if (!merging) {
        // Nothing below reads either envelope again: a large file is not
        // held twice, and is let go of on a worker (freeing 100,000
        // decisions took the window a third of a second).
        platform::startOnPool(platform::workerPool(platform::TaskPriority::utility),
                              [applied = std::move(applied),
                               loaded = std::make_shared<std::optional<ReviewDecisionsEnvelope>>(
                                   std::move(loaded))]() mutable {
                                  applied.reset();
                                  loaded.reset();
                              });
        loaded.reset();
    }
    m_didLoadFromDisk = true;
    m_store->raiseRatingsHydrateGeneration();

    m_knowsStoredState = true;
    m_saveHeldBack = false;
    learnStoredState();
    if (tookUpJournals)
        m_store->scheduleSave();
    if (merging) {
        std::weak_ptr<ReviewDecisionPersistence> weak = weak_from_this();
        auto done = [weak](const std::exception* error) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (error)
                self->m_reports->saveFailed(self->filePath(), describe(*error));
            else
                self->m_reports->saved(self->filePath());
        };
        const bool newer = envelopeIsNewer(*applied, *loaded);
        loaded.reset();
        platform::spawn(writeLocalCopy(weak, m_dual->local(), std::move(*applied), std::move(done)),
                        "review decisions write-back");
        if (newer)
            m_store->scheduleSave();
    } else if (m_dual->localBehindAfterLoad()) {
        // The synced copy alone: this machine's copy is written with the
        // next save, the flush or quitting, whichever comes first.
        m_localBehind = true;
    } else if (!m_dual->copiesCurrentAfterLoad()) {
        // A copy is behind what was loaded (no synced copy yet): the save
        // writes it. Copies that hold just that are not written again.
        m_store->scheduleSave();
    }
}

bool ReviewDecisionPersistence::envelopeIsNewer(const ReviewDecisionsEnvelope& a, const ReviewDecisionsEnvelope& b)
{
    return addsTo(a, b);
}

ReviewDecisionsEnvelope ReviewDecisionPersistence::makeEnvelope() const
{
    return liveEnvelope(*m_store, kit::Date{m_clock.wallSecondsSince1970()});
}

platform::KeptTask<> ReviewDecisionPersistence::saveIfChanged()
{
    if (m_unsaved || m_cloudBehind || m_localBehind || m_store->isSaveScheduled() || m_saveHeldBack || m_reports->saveError()
        || m_reports->loadFailure() || !m_knowsStoredState)
        co_await saveNow();
}

QCoro::Task<> ReviewDecisionPersistence::saveNow()
{
    return save(true);
}

platform::KeptTask<> ReviewDecisionPersistence::save(bool withCloud)
{
    cancelScheduledSave();
    if (!m_dual)
        co_return;
    if (!m_knowsStoredState && m_reports->loadFailure()) {
        // The file may be readable by now: what it holds is read and merged
        // before anything is written.
        co_await hydrateFromStore(m_lastAssets, true);
    }
    if (!m_knowsStoredState) {
        m_saveHeldBack = true;
        co_return;
    }
    m_dual->attachCloudIfAvailable();
    if (m_dual->cloud() && !m_cloudAtLastLoad) {
        // The container came after the last load: its copy must be read and
        // merged before anything is written over it.
        co_await hydrateFromStore(m_lastAssets, true);
    }
    const bool writesCloud = withCloud && m_dual->cloud() && m_knewCloud;
    // What the journals hold that this envelope holds too.
    const kit::Date madeAt{m_store->clock().wallSecondsSince1970()};
    const std::uint64_t journalled = m_journal ? m_journal->appends() : 0;
    const QStringList taken = m_journalsTaken;
    ReviewDecisionsEnvelope envelope = makeEnvelope();
    // A change made while the write runs schedules a save of its own.
    m_unsaved = false;
    try {
        co_await m_dual->local()->saveInPlace(envelope);
    } catch (const std::exception& error) {
        // Kept in memory: the next save writes it again.
        m_unsaved = true;
        m_reports->saveFailed(filePath(), describe(error));
        co_return;
    }
    if (!withCloud && m_dual->cloud())
        m_cloudBehind = true;
    m_localBehind = false;
    if (!writesCloud)
        envelope = {};
    m_reports->saved(filePath());
    noteWritten(madeAt, journalled, taken);
    if (m_dual->local()->takeMergedOnSave()) {
        // Another process wrote meanwhile: what it wrote joined the file and
        // now joins the live state.
        auto hydrating = hydrateFromStore(m_lastAssets, true);
        co_await std::move(hydrating);
        envelope = makeEnvelope();
    }
    if (writesCloud) {
        m_dual->scheduleCloudWrite(std::move(envelope));
        co_await m_dual->flushPendingCloudWrite();
        co_await platform::resumeOnMainThread();
        m_reports->cloudSaved(cloudFilePath(), m_dual->cloudWriteError());
        m_cloudBehind = false;
    }
    ++m_savesWritten;
}

platform::KeptTask<> ReviewDecisionPersistence::catchUpAndStage()
{
    if (!m_dual || !m_knowsStoredState)
        co_return;
    const bool changed = co_await m_dual->local()->changedElsewhere();
    if (changed) {
        auto hydrating = hydrateFromStore(m_lastAssets, true);
        co_await std::move(hydrating);
    }
    // Only this machine's copy: the settlement after a kill reads it; the
    // commit's own save writes both.
    if (m_store->isSaveScheduled() || m_saveHeldBack || m_unsaved)
        co_await save(false);
}

void ReviewDecisionPersistence::saveBeforeExit(std::chrono::milliseconds limit)
{
    auto done = std::make_shared<bool>(false);
    platform::spawn(saveAndSignal(shared_from_this(), done), "review decisions final save");
    // A save that waits for another process's hold on the store is waited
    // for as long as that process lives: quitting would lose the decisions
    // made meanwhile.
    storage::StoreFolderLock::runEventsUntil([&] { return *done; }, limit, [this](const QString& holder) {
        const DecisionProblemWords words =
            m_reports->words(DecisionProblem::of(DecisionProblem::Kind::exitWaits, filePath(), holder));
        std::fprintf(stderr, "%s\n", qPrintable(words.message));
        std::fflush(stderr);
    });
}

} // namespace pq::decisions
