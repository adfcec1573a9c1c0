#include "decisions/reviewdecisionpersistence.h"

#include <cstdio>

#include "storage/stores/storefolderlock.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <QDateTime>
#include <QFileInfo>
#include <QObject>

#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "platform/core/serialexecutor.h"
#include "storage/cloud/ubiquitouscontainer.h"
#include "storage/stores/storeproblems.h"
#include "storage/stores/unreadablestorefileerror.h"

namespace pq::decisions {

namespace {

template <class Entries>
kit::Date latestUpdate(const Entries& entries)
{
    kit::Date latest{-std::numeric_limits<double>::infinity()};
    for (const auto& entry : entries)
        latest = std::max(latest, entry.updatedAt);
    return latest;
}

std::vector<DecisionIdentity> assetIdentities(const sources::DedupAssetList& assets,
                                              const storage::CloudIdentifierMap& cloudTokenByLocal)
{
    std::vector<DecisionIdentity> identities;
    identities.reserve(assets.size());
    for (const auto& asset : assets)
        identities.push_back(DecisionIdentity::of(*asset, cloudTokenByLocal));
    return identities;
}

PersistedStackRecord persistedRecord(const StackDecisionRecord& record,
                                     const storage::CloudIdentifierMap& cloudTokenByLocal)
{
    PersistedStackRecord persisted;
    persisted.memberIdentities = record.memberIdentities.empty() ? assetIdentities(record.members, cloudTokenByLocal)
                                                                 : record.memberIdentities;
    if (!record.recommendedIdentities.empty()) {
        persisted.recommendedIdentities = record.recommendedIdentities;
    } else {
        sources::DedupAssetList recommended;
        for (const auto& member : record.members) {
            if (record.recommendedURIs.contains(member->uri()))
                recommended.push_back(member);
        }
        persisted.recommendedIdentities = assetIdentities(recommended, cloudTokenByLocal);
    }
    std::unordered_map<std::string, std::string> wireByURI;
    for (std::size_t i = 0; i < record.members.size(); ++i) {
        const std::string& uri = record.members[i]->uri();
        const bool hasWire = i < persisted.memberIdentities.size() && !persisted.memberIdentities[i].wires.empty();
        wireByURI[uri] = hasWire ? persisted.memberIdentities[i].wires.front() : "local:" + uri;
    }
    persisted.decision = PersistedStackDecision::from(record.decision, wireByURI);
    persisted.stackKey = stackKey(persisted.memberIdentities);
    persisted.updatedAt = record.updatedAt;
    persisted.updatedByDeviceId = record.updatedByDeviceId;
    return persisted;
}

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

QString describe(const std::exception& error)
{
    return QString::fromLocal8Bit(error.what());
}

// One writer for the records of every persistence of the process, in call
// order; waiting for another process's lock never stops the main thread.
platform::SerialExecutor& recordWriter()
{
    static platform::SerialExecutor* const writer = new platform::SerialExecutor(QStringLiteral("decision holds"));
    return *writer;
}

QCoro::Task<> ignoringError(QCoro::Task<std::optional<QString>> task)
{
    co_await std::move(task);
}

QCoro::Task<> saveAndSignal(std::shared_ptr<ReviewDecisionPersistence> persistence, std::shared_ptr<bool> done)
{
    co_await persistence->saveIfChanged();
    *done = true;
}

} // namespace

std::shared_ptr<ReviewDecisionPersistence> ReviewDecisionPersistence::make(std::shared_ptr<ReviewDecisionStore> store,
                                                                           std::shared_ptr<DualReviewDecisionsStore> dual,
                                                                           platform::Clock& clock)
{
    auto persistence = std::make_shared<ReviewDecisionPersistence>(std::move(store), std::move(dual), clock);
    if (persistence->m_dual) {
        // A synced copy loaded alone is written here by the next save (or
        // the flush, or quitting), not once more at the load.
        persistence->m_dual->copiesCloudCopyHere = false;
        persistence->installSaveAction();
        std::weak_ptr<ReviewDecisionPersistence> weak = persistence;
        persistence->m_dual->setBeforeSettingAside([weak](QString file, QString reason) {
            return holdBeforeSettingAside(weak, std::move(file), std::move(reason));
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
                                                     platform::Clock& clock)
    : m_store(std::move(store))
    , m_dual(std::move(dual))
    , m_clock(clock)
{
    if (m_dual) {
        const std::shared_ptr<FileReviewDecisionsStore>& local = m_dual->local();
        m_unseen = std::make_shared<UnseenDecisionHolds>(QFileInfo(local->fileURL()).path(), local->lockFolder(),
                                                         *m_dual->environment().fileOps);
        m_journal = std::make_shared<ReviewDecisionsJournal>(QFileInfo(local->fileURL()).path(), m_store->sourceId());
    }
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

namespace {

// Up to this many photos the store visits the whole list at once; a longer
// one it visits a slice a turn: a pass over a library's list held the
// window for a tenth of a second.
constexpr std::size_t decidedInlineLimit = 2048;

// Above this many parked decisions they are resolved on a worker.
constexpr std::size_t parkedInlineLimit = 512;

} // namespace

QCoro::Task<std::shared_ptr<const ReviewDecisionStore::ResolvingIndex>>
ReviewDecisionPersistence::resolvingIndex(std::shared_ptr<const sources::DedupAssetList> assets,
                                          storage::CloudIdentifierMap cloudTokenByLocal) const
{
    // A photo staged while the index is made is missing from it: what would
    // have matched it stays parked for the next pass, never matches wrongly.
    auto making = platform::runDetached(
        platform::TaskPriority::userInitiated,
        [assets = std::move(assets), held = m_store->heldAssets(), cloudTokenByLocal = std::move(cloudTokenByLocal)] {
            return ReviewDecisionStore::makeResolvingIndex(*assets, held, cloudTokenByLocal);
        });
    auto index = co_await making;
    co_await platform::resumeOnMainThread();
    co_return index;
}

const sources::DedupAssetList* ReviewDecisionPersistence::decidedVisit(const sources::DedupAssetList& assets) const
{
    static const sources::DedupAssetList none;
    // Nothing decided yet: what the parked decisions resolve to is held as
    // they are resolved.
    if (m_store->liveAssetDecisions().empty())
        return &none;
    return assets.size() <= decidedInlineLimit ? nullptr : &assets;
}

QCoro::Task<> ReviewDecisionPersistence::setCloudMaps(std::shared_ptr<const sources::DedupAssetList> assets,
                                                      storage::CloudIdentifierMap cloudTokenByLocal,
                                                      storage::CloudIdentifierMap localByCloudToken)
{
    const auto keep = shared_from_this();
    const std::uint64_t call = ++m_cloudMapsCalls;
    // The store takes new maps only together with a pass over the parked
    // decisions; before the first load nothing is parked.
    if (!m_store->hasParkedDecisions()) {
        m_store->resolveParkedDecisions(*assets, std::move(cloudTokenByLocal), std::move(localByCloudToken), nullptr,
                                        decidedVisit(*assets));
        co_return;
    }
    auto making = resolvingIndex(assets, cloudTokenByLocal);
    auto index = co_await std::move(making);
    if (call != m_cloudMapsCalls) {
        platform::releaseOnWorker(std::move(index));
        co_return;
    }
    if (m_store->parkedAssets().size() <= parkedInlineLimit) {
        m_store->resolveParkedDecisions(*assets, std::move(cloudTokenByLocal), std::move(localByCloudToken),
                                        index.get(), decidedVisit(*assets));
        // The index holds its own list of the photos.
        platform::releaseOnWorker(std::move(index));
        co_return;
    }
    // Many parked (a large file read before the photos were listed): they
    // are matched and resolved on a worker and taken in whole.
    auto snapshot = m_store->parkedSnapshot();
    auto resolving = platform::runDetached(
        platform::TaskPriority::userInitiated,
        [snapshot, index, cloudTokenByLocal, deviceId = m_store->deviceId(), clock = &m_store->clock()]() mutable {
            return std::shared_ptr<ReviewDecisionStore::NextState>(ReviewDecisionStore::prepareParked(
                *snapshot, *index, std::move(cloudTokenByLocal), std::move(deviceId), *clock));
        });
    std::shared_ptr<ReviewDecisionStore::NextState> resolved = co_await std::move(resolving);
    co_await platform::resumeOnMainThread();
    if (call == m_cloudMapsCalls)
        m_store->resolveParkedDecisions(*assets, std::move(cloudTokenByLocal), std::move(localByCloudToken), *index,
                                        decidedVisit(*assets), *resolved, snapshot);
    platform::releaseOnWorker(std::move(index));
    // The list resolved is let go of on a worker too: it is the last holder.
    platform::releaseOnWorker(std::make_pair(std::move(resolved), std::move(snapshot)));
}

QCoro::Task<> ReviewDecisionPersistence::applyCloudIdentity(sources::DedupAssetList assets,
                                                            storage::CloudIdentifierMap cloudTokenByLocal,
                                                            storage::CloudIdentifierMap localByCloudToken)
{
    return applyCloudIdentity(std::make_shared<const sources::DedupAssetList>(std::move(assets)),
                              std::move(cloudTokenByLocal), std::move(localByCloudToken));
}

QCoro::Task<> ReviewDecisionPersistence::applyCloudIdentity(std::shared_ptr<const sources::DedupAssetList> assets,
                                                            storage::CloudIdentifierMap cloudTokenByLocal,
                                                            storage::CloudIdentifierMap localByCloudToken)
{
    const auto keep = shared_from_this();
    auto setting = setCloudMaps(assets, std::move(cloudTokenByLocal), std::move(localByCloudToken));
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
    if (std::exchange(m_reloadAfterFirstLoad, false) && m_didLoadFromDisk && !m_loadFailure
        && co_await m_dual->changedSinceLastLoad()) {
        auto again = hydrateFromStore(m_lastAssets, true);
        co_await std::move(again);
    }
    if (!m_didLoadFromDisk) {
        // Nothing applied: decisions made during the load find their photos.
        auto again = setCloudMaps(assets, m_store->cloudTokenByLocal(), m_store->localByCloudToken());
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

QCoro::Task<> ReviewDecisionPersistence::reloadFromStore(std::shared_ptr<const sources::DedupAssetList> assets,
                                                         storage::CloudIdentifierMap cloudTokenByLocal,
                                                         storage::CloudIdentifierMap localByCloudToken)
{
    const auto keep = shared_from_this();
    auto setting = setCloudMaps(assets, std::move(cloudTokenByLocal), std::move(localByCloudToken));
    co_await std::move(setting);
    // The first load reads what is there now; what changes after its read is
    // looked for once it ends. A large file is not read twice at once.
    if (m_firstLoadRunning) {
        m_reloadAfterFirstLoad = true;
        co_return;
    }
    // Neither file changed since it was last read or written here: the live
    // state already holds what they hold, and a large file is not read again.
    if (m_dual && m_didLoadFromDisk && !m_loadFailure && !(co_await m_dual->changedSinceLastLoad()))
        co_return;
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

storage::StoreProblems& ReviewDecisionPersistence::problems() const
{
    if (m_dual && m_dual->environment().problems)
        return *m_dual->environment().problems;
    // Without a board the problems are told to one nobody reads.
    if (!m_unwatched)
        m_unwatched = std::make_unique<storage::StoreProblems>();
    return *m_unwatched;
}

QString ReviewDecisionPersistence::filePath() const
{
    return m_dual ? m_dual->local()->fileURL() : QString();
}

QString ReviewDecisionPersistence::cloudFilePath() const
{
    if (m_dual && m_dual->cloud())
        return m_dual->cloud()->fileURL();
    const QString folder = storage::UbiquitousContainer::directoryURL().value_or(QStringLiteral("the synced folder"));
    return folder + QStringLiteral("/Cache/") + QString::fromStdString(m_store->sourceId()) + u'/'
           + FileReviewDecisionsStore::fileName;
}

std::vector<ReviewDecisionPersistence::Hold> ReviewDecisionPersistence::standingHolds() const
{
    std::vector<Hold> holds;
    if (m_loadFailure)
        holds.push_back({filePath(), QStringLiteral("Couldn\u2019t read your review decisions"),
                         QStringLiteral("Your review decisions could not be read from %1 (%2). No photos are "
                                        "committed until they can be read.")
                             .arg(filePath(), *m_loadFailure),
                         true});
    if (m_dual) {
        if (const std::optional<QString> cloud = m_dual->cloudProblem())
            holds.push_back({cloudFilePath(), QStringLiteral("Couldn\u2019t use your synced review decisions"),
                             QStringLiteral("Your synced review decisions in %1 could not be used (%2). No photos "
                                            "are committed until they can be read.")
                                 .arg(cloudFilePath(), *cloud),
                             true});
    }
    for (const Hold& hold : m_holds) {
        if (hold.lasting)
            holds.push_back(hold);
    }
    for (const Hold& hold : m_holds) {
        if (!hold.lasting)
            holds.push_back(hold);
    }
    return holds;
}

QStringList ReviewDecisionPersistence::decisionDependentHolds() const
{
    QStringList messages;
    for (const Hold& hold : standingHolds())
        messages << hold.message;
    return messages;
}

std::optional<QString> ReviewDecisionPersistence::decisionDependentHold() const
{
    const std::vector<Hold> holds = standingHolds();
    if (holds.empty())
        return std::nullopt;
    return holds.front().message;
}

std::optional<QString> ReviewDecisionPersistence::decisionDependentHoldTitle() const
{
    const std::vector<Hold> holds = standingHolds();
    if (holds.empty())
        return std::nullopt;
    return holds.front().title;
}

bool ReviewDecisionPersistence::isWaitingForGoAhead() const
{
    const std::vector<Hold> holds = standingHolds();
    return !holds.empty()
        && std::none_of(holds.begin(), holds.end(), [](const Hold& hold) { return hold.lasting; });
}

void ReviewDecisionPersistence::goAhead()
{
    std::vector<QString> seen;
    for (const Hold& hold : m_holds) {
        if (!hold.lasting)
            seen.push_back(hold.file);
    }
    for (const QString& file : seen) {
        // The board's own go-ahead forgets it; one no longer on the board is
        // forgotten here.
        problems().acknowledge(file, storage::StoreProblems::Kind::setAside);
        forgetSeen(file);
    }
}

void ReviewDecisionPersistence::holdFor(const QString& file, const QString& title, const QString& message,
                                        bool lasting, const QString& aside)
{
    if (!lasting) {
        platform::spawn(ignoringError(holdUntilSeen(file, title, message, QString(), false, aside)),
                        "review decisions hold");
        return;
    }
    std::erase_if(m_holds, [&](const Hold& hold) { return hold.file == file && hold.lasting; });
    m_holds.push_back({file, title, message, true});
    storage::StoreProblems::Problem problem;
    problem.kind = storage::StoreProblems::Kind::unreadable;
    problem.file = file;
    problem.title = title;
    problem.message = message;
    problems().resolve(file, problem.kind);
    problems().report(std::move(problem));
}

QCoro::Task<std::optional<QString>> ReviewDecisionPersistence::holdUntilSeen(QString file, QString title,
                                                                             QString message, QString replacing,
                                                                             bool noted, QString aside)
{
    const auto keep = shared_from_this();
    const bool replaces = !replacing.isEmpty() && replacing != file;
    std::erase_if(m_holds, [&](const Hold& hold) {
        return !hold.lasting && (hold.file == file || (replaces && hold.file == replacing));
    });
    m_holds.push_back({file, title, message, false});
    if (replaces)
        problems().resolve(replacing, storage::StoreProblems::Kind::setAside);
    storage::StoreProblems::Problem problem;
    problem.kind = storage::StoreProblems::Kind::setAside;
    problem.file = file;
    problem.title = title;
    problem.message = message;
    std::weak_ptr<ReviewDecisionPersistence> weak = weak_from_this();
    problem.onSeen = [weak, file] {
        if (const auto self = weak.lock())
            self->forgetSeen(file);
    };
    // An earlier text of the same hold gives way.
    problems().resolve(file, problem.kind);
    problems().report(std::move(problem));
    if (noted || !m_unseen)
        co_return std::nullopt;
    const UnseenDecisionHolds::Hold note{file, title, message, aside};
    // A named task: g++ 12 destroys the captures of a lambda made inside a
    // co_await expression twice.
    auto noting = changeRecord([note, replacing](UnseenDecisionHolds& record) { record.put(note, replacing); });
    co_return co_await std::move(noting);
}

void ReviewDecisionPersistence::forgetSeen(const QString& file)
{
    if (std::erase_if(m_holds, [&](const Hold& hold) { return hold.file == file && !hold.lasting; }) == 0)
        return;
    if (m_unseen)
        platform::spawn(ignoringError(changeRecord([file](UnseenDecisionHolds& record) { record.remove(file); })),
                        "review decisions hold seen");
}

QCoro::Task<std::optional<QString>> ReviewDecisionPersistence::changeRecord(
    std::function<void(UnseenDecisionHolds&)> change)
{
    // Held weakly: the write ends on its own, and a persistence that is gone
    // (its board with it) is told nothing.
    const std::weak_ptr<ReviewDecisionPersistence> weak = weak_from_this();
    std::shared_ptr<UnseenDecisionHolds> record = m_unseen;
    ++m_recordChangesPending;
    auto changing = recordWriter().submit([record, change = std::move(change)]() -> std::optional<QString> {
        try {
            change(*record);
            return std::nullopt;
        } catch (const std::exception& error) {
            return QString::fromLocal8Bit(error.what());
        }
    });
    const std::optional<QString> error = co_await changing;
    co_await platform::resumeOnMainThread();
    const auto self = weak.lock();
    if (!self)
        co_return error;
    --m_recordChangesPending;
    const QString file = record->filePath();
    if (!error) {
        problems().resolve(file, storage::StoreProblems::Kind::saveFailed);
        co_return std::nullopt;
    }
    storage::StoreProblems::Problem problem;
    problem.kind = storage::StoreProblems::Kind::saveFailed;
    problem.file = file;
    problem.title = QStringLiteral("Couldn\u2019t note a problem with your review decisions");
    problem.message = QStringLiteral("Pelloquintar could not note in %1 which problems with your review decisions "
                                     "you have not seen yet (%2). Check your decisions before you commit photos.")
                          .arg(file, *error);
    problems().report(std::move(problem));
    co_return error;
}

QCoro::Task<> ReviewDecisionPersistence::takeUpNotedHolds()
{
    const auto keep = shared_from_this();
    if (!m_unseen)
        co_return;
    // A change of this process still on its way (a hold just seen) is in
    // the file first.
    if (m_recordChangesPending > 0) {
        auto waiting = recordWriter().submit([] {});
        co_await waiting;
        co_await platform::resumeOnMainThread();
    }
    // A small file, mostly not there: read here, so that the load that
    // follows starts at once.
    const std::vector<UnseenDecisionHolds::Hold> noted = m_unseen->read();
    for (const UnseenDecisionHolds::Hold& hold : noted) {
        const bool known = std::any_of(m_holds.begin(), m_holds.end(), [&](const Hold& held) {
            return !held.lasting && held.file == hold.file;
        });
        if (!known) {
            auto holding = holdUntilSeen(hold.file, hold.title, hold.message, QString(), true);
            // Noted by an earlier run with its whole text: the window's alert
            // says it in a few words, the files behind its details.
            problems().describe(hold.file, storage::StoreProblems::Kind::setAside,
                                QStringLiteral("Some of your review decisions could not be used when Pelloquintar last "
                                               "ran, and the file was set aside as it was. No photos are committed "
                                               "until you go ahead with the decisions that were read."),
                                hold.message, QStringLiteral("Use the Decisions Read"));
            co_await std::move(holding);
        }
    }
}

QCoro::Task<> ReviewDecisionPersistence::holdBeforeSettingAside(std::weak_ptr<ReviewDecisionPersistence> weak,
                                                                QString file, QString reason)
{
    co_await platform::resumeOnMainThread();
    const auto self = weak.lock();
    if (!self)
        co_return;
    self->m_settingAside = file;
    // Its final text comes once the load tells what was kept of it.
    auto noting = self->holdUntilSeen(
        file, QStringLiteral("Some review decisions were kept aside"),
        QStringLiteral("Your review decisions in %1 could not be used (%2) and were moved aside. Check your decisions "
                       "before you commit photos.")
            .arg(file, reason),
        QString(), false);
    self->problems().describe(file, storage::StoreProblems::Kind::setAside,
                              QStringLiteral("Your review decisions file could not be used as it was and was set "
                                             "aside. No photos are committed until you go ahead without it."),
                              QStringLiteral("File: %1\nProblem: %2").arg(file, reason),
                              QStringLiteral("Go Ahead Without It"));
    // Not noted, not moved: a run after this one must still find the file.
    if (const std::optional<QString> error = co_await std::move(noting))
        throw std::runtime_error(QStringLiteral("what holds your commits until you have seen this could not be "
                                                "noted (%1)")
                                     .arg(*error)
                                     .toStdString());
}

QCoro::Task<> ReviewDecisionPersistence::noteIncompatibleAside(
    const DualReviewDecisionsStore::IncompatibleAside& aside)
{
    const auto keep = shared_from_this();
    co_await holdUntilSeen(aside.asidePath, QStringLiteral("Some review decisions were kept aside"),
                      QStringLiteral("Your review decisions in %1 could not be used (%2); the file is kept as %3 and "
                                     "its decisions are not used here. Check your decisions before you commit photos.")
                          .arg(aside.file, aside.reason, aside.asidePath),
                      aside.file, false, aside.asidePath);
}

QCoro::Task<> ReviewDecisionPersistence::noteCloudAside(const DualReviewDecisionsStore::CloudAside& aside)
{
    const auto keep = shared_from_this();
    if (aside.damaged) {
        const QString kept = QStringLiteral("%1 photo decision%2 and %3 stack decision%4")
                                 .arg(aside.keptAssets)
                                 .arg(aside.keptAssets == 1 ? QString() : QStringLiteral("s"))
                                 .arg(aside.keptStacks)
                                 .arg(aside.keptStacks == 1 ? QString() : QStringLiteral("s"));
        co_await holdUntilSeen(aside.asidePath, QStringLiteral("Your synced review decisions were damaged"),
                               QStringLiteral("Your synced review decisions in %1 were damaged (%2). The %3 that could "
                                              "be read were kept on this computer; the damaged file is kept as %4. "
                                              "Check your decisions before you commit photos.")
                                   .arg(aside.file, aside.reason, kept, aside.asidePath),
                               aside.file, false, aside.asidePath);
        co_return;
    }
    co_await holdUntilSeen(aside.asidePath, QStringLiteral("Some synced review decisions were kept aside"),
                           QStringLiteral("Your synced review decisions in %1 could not be used (%2); the file is kept "
                                          "as %3 and its decisions are not used here. Check your decisions before you "
                                          "commit photos.")
                               .arg(aside.file, aside.reason, aside.asidePath),
                           aside.file, false, aside.asidePath);
}

void ReviewDecisionPersistence::noteCloudState()
{
    if (!m_dual)
        return;
    const QString file = cloudFilePath();
    const std::optional<QString> problem = m_dual->cloudProblem();
    if (problem != m_cloudProblemTold && m_cloudProblemTold)
        problems().resolve(file, storage::StoreProblems::Kind::unreadable);
    if (problem && problem != m_cloudProblemTold) {
        storage::StoreProblems::Problem told;
        told.kind = storage::StoreProblems::Kind::unreadable;
        told.file = file;
        told.title = QStringLiteral("Couldn\u2019t use your synced review decisions");
        told.message = QStringLiteral("Your synced review decisions in %1 could not be used (%2). Nothing is saved "
                                      "over them, and no photos are committed, until they can be read.")
                           .arg(file, *problem);
        problems().report(std::move(told));
    }
    m_cloudProblemTold = problem;
}

void ReviewDecisionPersistence::noteLoadFailure(const QString& detail)
{
    m_loadFailure = detail;
    storage::StoreProblems::Problem problem;
    problem.kind = storage::StoreProblems::Kind::unreadable;
    problem.file = filePath();
    problem.title = QStringLiteral("Couldn\u2019t read your review decisions");
    problem.message = QStringLiteral("Your review decisions could not be read from %1 (%2). Nothing is saved over "
                                     "that file, and no photos are committed, until it can be read.")
                          .arg(filePath(), detail);
    problems().report(std::move(problem));
}

void ReviewDecisionPersistence::noteLoadSucceeded()
{
    if (!m_loadFailure)
        return;
    m_loadFailure.reset();
    problems().resolve(filePath(), storage::StoreProblems::Kind::unreadable);
}

QCoro::Task<> ReviewDecisionPersistence::noteSalvage(const DualReviewDecisionsStore::Salvage& salvage)
{
    const auto keep = shared_from_this();
    const std::size_t assets = salvage.kept ? salvage.kept->assets.size() : 0;
    const std::size_t stacks = salvage.kept ? salvage.kept->stacks.size() : 0;
    const QString kept = QStringLiteral("%1 photo decision%2 and %3 stack decision%4")
                             .arg(assets)
                             .arg(assets == 1 ? QString() : QStringLiteral("s"))
                             .arg(stacks)
                             .arg(stacks == 1 ? QString() : QStringLiteral("s"));
    auto holding = holdUntilSeen(filePath(), QStringLiteral("Your review decisions were damaged"),
                      QStringLiteral("Your review decisions in %1 were damaged (%2). The %3 that could be read were "
                                     "kept; the damaged file is kept as %4. Check them before you commit photos.")
                          .arg(salvage.file, salvage.reason, kept, salvage.asidePath),
                      QString(), false, salvage.asidePath);
    // The window's alert: counts in the user's words, the files behind
    // its details.
    problems().describe(filePath(), storage::StoreProblems::Kind::setAside,
                        QStringLiteral("Your review decisions file was damaged. %1 could be read and are in use; the "
                                       "damaged file was set aside as it was. No photos are committed until you go "
                                       "ahead with the decisions that were read.")
                            .arg(kept),
                        QStringLiteral("File: %1\nProblem: %2\nDamaged file kept as: %3")
                            .arg(salvage.file, salvage.reason, salvage.asidePath),
                        QStringLiteral("Use the Decisions Read"));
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
        PersistedAssetDecision decision;
        decision.identity = live.identity;
        decision.rating = live.rating;
        decision.seq = live.seq;
        decision.updatedAt = live.updatedAt;
        decision.updatedByDeviceId = live.updatedByDeviceId;
        decision.tombstone = live.tombstone;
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
    if (const std::optional<QString> file = std::exchange(m_journalError, std::nullopt))
        problems().resolve(*file, storage::StoreProblems::Kind::saveFailed);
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

QCoro::Task<std::optional<ReviewDecisionsEnvelope>> ReviewDecisionPersistence::takeUpJournals()
{
    const auto keep = shared_from_this();
    if (!m_journal)
        co_return std::nullopt;
    const QString stamp = QDateTime::fromSecsSinceEpoch(qint64(m_store->clock().wallSecondsSince1970()), Qt::UTC)
                              .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    ReviewDecisionsJournal::Taken taken = m_journal->takeUpEnded(stamp);
    // Removed by a save only once their entries are in the store.
    m_journalsReading = taken.files;
    for (const ReviewDecisionsJournal::Damaged& damaged : taken.damaged) {
        const QString kept = QStringLiteral("%1 photo decision%2 and %3 stack decision%4")
                                 .arg(damaged.keptAssets)
                                 .arg(damaged.keptAssets == 1 ? QString() : QStringLiteral("s"))
                                 .arg(damaged.keptStacks)
                                 .arg(damaged.keptStacks == 1 ? QString() : QStringLiteral("s"));
        auto holding = holdUntilSeen(
            damaged.asidePath, QStringLiteral("Some review decisions kept meanwhile were damaged"),
            QStringLiteral("The review decisions kept in %1 while another process held your decisions were damaged "
                           "(%2). The %3 that could be read were used; the damaged file is kept as %4. Check them "
                           "before you commit photos.")
                .arg(damaged.file, damaged.reason, kept, damaged.asidePath),
            QString(), false, damaged.asidePath);
        problems().describe(damaged.asidePath, storage::StoreProblems::Kind::setAside,
                            QStringLiteral("Review decisions kept while another process held them were damaged. %1 "
                                           "could be read and are in use; the damaged file was set aside as it was. "
                                           "No photos are committed until you go ahead with the decisions that were "
                                           "read.")
                                .arg(kept),
                            QStringLiteral("File: %1\nProblem: %2\nDamaged file kept as: %3")
                                .arg(damaged.file, damaged.reason, damaged.asidePath),
                            QStringLiteral("Use the Decisions Read"));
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
    m_journalError = file;
    storage::StoreProblems::Problem problem;
    problem.kind = storage::StoreProblems::Kind::saveFailed;
    problem.file = file;
    problem.title = QStringLiteral("Couldn\u2019t keep your review decisions safe");
    problem.message = QStringLiteral("While another Pelloquintar process holds your review decisions, what you decide "
                                     "could not be kept in %1 (%2). It is saved once that process is done, as long as "
                                     "Pelloquintar runs until then.")
                          .arg(file, describe(error));
    problems().report(std::move(problem));
}

void ReviewDecisionPersistence::noteSaveFailure(const std::exception& error)
{
    m_saveError = describe(error);
    storage::StoreProblems::Problem problem;
    problem.kind = storage::StoreProblems::Kind::saveFailed;
    problem.file = filePath();
    problem.title = QStringLiteral("Couldn\u2019t save your review decisions");
    problem.message = QStringLiteral("Your review decisions could not be saved to %1 (%2). They are kept while "
                                     "Pelloquintar runs and saved again with your next change.")
                          .arg(filePath(), *m_saveError);
    problems().report(std::move(problem));
}

void ReviewDecisionPersistence::noteCloudSave(const std::optional<QString>& error)
{
    const QString file = cloudFilePath();
    if (!error) {
        if (std::exchange(m_cloudSaveError, std::nullopt))
            problems().resolve(file, storage::StoreProblems::Kind::saveFailed);
        return;
    }
    m_cloudSaveError = error;
    storage::StoreProblems::Problem problem;
    problem.kind = storage::StoreProblems::Kind::saveFailed;
    problem.file = file;
    problem.title = QStringLiteral("Couldn\u2019t save your synced review decisions");
    problem.message = QStringLiteral("Your review decisions could not be saved to %1 (%2). They are saved on this "
                                     "computer and saved there again with your next change.")
                          .arg(file, *error);
    problems().report(std::move(problem));
}

void ReviewDecisionPersistence::noteSaved()
{
    if (!m_saveError)
        return;
    m_saveError.reset();
    problems().resolve(filePath(), storage::StoreProblems::Kind::saveFailed);
}

QCoro::Task<> ReviewDecisionPersistence::hydrateFromStore(std::shared_ptr<const sources::DedupAssetList> assets, bool hadLocalState)
{
    const auto keep = shared_from_this();
    if (!m_dual)
        co_return;
    if (!assets)
        assets = std::make_shared<const sources::DedupAssetList>();
    m_lastAssets = assets;
    // What an earlier run found and the user has not seen holds this run too.
    co_await takeUpNotedHolds();
    std::optional<ReviewDecisionsEnvelope> loaded;
    std::optional<QString> failure;
    m_settingAside.reset();
    try {
        loaded = co_await m_dual->load();
    } catch (const storage::UnreadableStoreFileError& error) {
        failure = error.detail();
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    co_await platform::resumeOnMainThread();
    noteCloudState();
    if (failure) {
        // The file could not be moved aside after all: it holds as one that
        // cannot be read, not as news.
        if (const std::optional<QString> file = std::exchange(m_settingAside, std::nullopt)) {
            problems().resolve(*file, storage::StoreProblems::Kind::setAside);
            forgetSeen(*file);
        }
        // What the file holds is unknown: it stays, and saves and commits
        // hold until a load reads it.
        noteLoadFailure(*failure);
        co_return;
    }
    // The synced copy could not be kept aside after all: it holds as one
    // that cannot be used, not as news.
    if (const std::optional<QString> file = std::exchange(m_settingAside, std::nullopt);
        file && *file == cloudFilePath() && m_dual->cloudProblem()) {
        problems().resolve(*file, storage::StoreProblems::Kind::setAside);
        forgetSeen(*file);
    }
    noteLoadSucceeded();
    if (std::optional<DualReviewDecisionsStore::Salvage> salvage = m_dual->takeSalvage())
        co_await noteSalvage(*salvage);
    if (std::optional<DualReviewDecisionsStore::IncompatibleAside> aside = m_dual->takeIncompatibleAside())
        co_await noteIncompatibleAside(*aside);
    if (std::optional<DualReviewDecisionsStore::CloudAside> aside = m_dual->takeCloudAside())
        co_await noteCloudAside(*aside);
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
    auto indexing = resolvingIndex(assets, m_store->cloudTokenByLocal());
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
    m_store->adoptPrepared(*prepared, preparation);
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
                self->noteSaveFailure(*error);
            else
                self->noteSaved();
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
    if (a.assets.size() != b.assets.size() || a.stacks.size() != b.stacks.size())
        return true;
    if (latestUpdate(a.assets) > latestUpdate(b.assets))
        return true;
    return latestUpdate(a.stacks) > latestUpdate(b.stacks);
}

ReviewDecisionsEnvelope ReviewDecisionPersistence::makeEnvelope() const
{
    const ReviewDecisionStore& store = *m_store;
    ReviewDecisionsEnvelope envelope;
    envelope.schemaVersion = ReviewDecisionsEnvelope::currentSchemaVersion;
    envelope.sourceId = store.sourceId();
    envelope.updatedAt = kit::Date{m_clock.wallSecondsSince1970()};
    envelope.deviceId = store.deviceId();
    envelope.seqCounter = store.seqCounter();
    envelope.assets.reserve(store.parkedAssets().size() + store.liveAssetDecisions().size());
    envelope.assets.insert(envelope.assets.end(), store.parkedAssets().begin(), store.parkedAssets().end());
    for (const auto& [uri, live] : store.liveAssetDecisions()) {
        PersistedAssetDecision decision;
        decision.identity = live.identity;
        decision.rating = live.rating;
        decision.seq = live.seq;
        decision.updatedAt = live.updatedAt;
        decision.updatedByDeviceId = live.updatedByDeviceId;
        decision.tombstone = live.tombstone;
        envelope.assets.push_back(std::move(decision));
    }
    envelope.stacks.reserve(store.parkedStacks().size() + store.records().size());
    envelope.stacks.insert(envelope.stacks.end(), store.parkedStacks().begin(), store.parkedStacks().end());
    for (const auto& [key, record] : store.records())
        envelope.stacks.push_back(persistedRecord(record, store.cloudTokenByLocal()));
    return envelope;
}

QCoro::Task<> ReviewDecisionPersistence::saveIfChanged()
{
    const auto keep = shared_from_this();
    if (m_unsaved || m_cloudBehind || m_localBehind || m_store->isSaveScheduled() || m_saveHeldBack || m_saveError
        || m_loadFailure || !m_knowsStoredState)
        co_await saveNow();
}

QCoro::Task<> ReviewDecisionPersistence::saveNow()
{
    return save(true);
}

QCoro::Task<> ReviewDecisionPersistence::save(bool withCloud)
{
    const auto keep = shared_from_this();
    cancelScheduledSave();
    if (!m_dual)
        co_return;
    if (!m_knowsStoredState && m_loadFailure) {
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
        noteSaveFailure(error);
        co_return;
    }
    if (!withCloud && m_dual->cloud())
        m_cloudBehind = true;
    m_localBehind = false;
    if (!writesCloud)
        envelope = {};
    noteSaved();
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
        noteCloudSave(m_dual->cloudWriteError());
        m_cloudBehind = false;
    }
    ++m_savesWritten;
}

QCoro::Task<> ReviewDecisionPersistence::catchUpAndStage()
{
    const auto keep = shared_from_this();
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
    storage::StoreFolderLock::runEventsUntil([&] { return *done; }, limit, [](const QString& holder) {
        std::fprintf(stderr, "Your review decisions are saved once %s is done with them; quitting waits until then.\n",
                     qPrintable(holder));
        std::fflush(stderr);
    });
}

} // namespace pq::decisions
