// The persistence cycle of a ReviewDecisionStore: loads the decisions file
// through the dual store once the photo library's cloud identifiers are
// known, merges it with what was decided meanwhile, loads again when another
// machine changed the cloud copy, and saves the live state half a second
// after the last change (both copies at once), or at once on request.
//
// Saving waits for the stored state to be known: until a load applied an
// envelope, or found neither copy there, a save writes nothing (it would
// replace the persisted decisions with what this run decided so far) and is
// made up for once the state is known. A cloud copy that is there but could
// not be read is not written until a load has read it; the local copy is.
//
// Three parts, one job each: this class runs the load/save cycle (the
// files, the lock, the debounce, the journal); DecisionHoldPolicy decides
// what holds the actions that depend on the decisions, and until what is
// seen; DecisionProblemReports tells the problems on the stores' board. A
// hold or a problem is a DecisionProblem (kind, file, counts, cause): its
// words come from the DecisionTexts given to make(), made above the
// decisions.
//
// What goes wrong is told on the stores' problem board (StoreProblems):
// - a local file that could not be read (no permission, a folder in its
//   place): it stays as it is, nothing is saved over it, and decisions hold
//   (decisionDependentHold()) until a later load reads it; every save tries
//   that load again first;
// - a damaged file: moved aside, what it held whole kept (salvaged), and
//   decisions hold until the user has seen that and goes ahead, in this run
//   and in later ones (UnseenDecisionHolds keeps the hold noted);
// - a save that failed, here or in the synced folder: the decisions stay in
//   memory, the next save (the next change, a flush, quitting) tries again,
//   and a save that succeeds clears the problem.
//
// One rule holds every action that depends on knowing all the decisions
// (decisionDependentHold()): it runs only when every decisions file that
// exists was read and merged. A file set aside (damaged, of another source
// or version), decisions an earlier version left unmerged, a synced copy
// that cannot be used, or a store that could not be made at all (the
// decisions then live in memory only) each hold it, with the reason on the
// problem board, until the user has seen it (goAhead(), or the problem
// acknowledged) or, for what still stands, until it is mended. What waits
// for the user is noted in the store folder before the file is moved, and
// every load takes up what earlier runs (or another process) noted there.
//
// While another process holds the store, the decisions made meanwhile
// (this device's, since the last save that was written) are journalled at
// once beside the file, without the lock (ReviewDecisionsJournal); the
// journal goes once a save wrote them. A load takes up the journals of
// processes that ended before they could save, and the next save writes
// what they held. After a save merged in what another process wrote, every
// save merges what the file holds until a load has brought that into the
// store, so that a save made before it (one queued behind the wait) never
// writes over the other process's decisions.
//
// Threads: main thread only. Owned by a shared_ptr (make() gives one); the
// store's debounced save holds it weakly.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <QMetaObject>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "decisions/decisionholdpolicy.h"
#include "decisions/decisionproblem.h"
#include "decisions/decisionproblemreports.h"
#include "decisions/dualreviewdecisionsstore.h"
#include "decisions/parkeddecisionresolver.h"
#include "decisions/reviewdecisionsenvelope.h"
#include "decisions/reviewdecisionsjournal.h"
#include "decisions/reviewdecisionstore.h"
#include "decisions/unseendecisionholds.h"
#include "platform/core/clock.h"
#include "platform/core/kepttask.h"
#include "sources/contracts/dedupasset.h"
#include "storage/stores/storefolderlock.h"
#include "storage/dedup/identitykeys.h"

namespace pq::decisions {

class ReviewDecisionPersistence : public std::enable_shared_from_this<ReviewDecisionPersistence> {
public:
    // Makes the store's debounced save run saveNow(). Without a dual store
    // nothing is loaded or saved. The clock stamps the envelopes. `texts`
    // words the problems and holds (it outlives this); without them they
    // are told by file and cause alone.
    static std::shared_ptr<ReviewDecisionPersistence> make(std::shared_ptr<ReviewDecisionStore> store,
                                                           std::shared_ptr<DualReviewDecisionsStore> dual,
                                                           platform::Clock& clock,
                                                           const DecisionTexts* texts = nullptr);

    ReviewDecisionPersistence(std::shared_ptr<ReviewDecisionStore> store, std::shared_ptr<DualReviewDecisionsStore> dual,
                              platform::Clock& clock, const DecisionTexts* texts = nullptr);
    ~ReviewDecisionPersistence();

    ReviewDecisionPersistence(const ReviewDecisionPersistence&) = delete;
    ReviewDecisionPersistence& operator=(const ReviewDecisionPersistence&) = delete;

    const std::shared_ptr<ReviewDecisionStore>& store() const { return m_store; }
    const std::shared_ptr<DualReviewDecisionsStore>& dualStore() const { return m_dual; }
    // An envelope has been applied; never set back.
    bool didLoadFromDisk() const { return m_didLoadFromDisk; }
    // Saves may write.
    bool knowsStoredState() const { return m_knowsStoredState; }
    // Saves whose local write succeeded, counted once the cloud step ended.
    std::uint64_t savesWritten() const { return m_savesWritten; }

    // Why nothing that depends on the stored decisions (committing rejects,
    // rejecting what was not recommended) may run now; none when every
    // decisions file there is was read and merged.
    std::optional<QString> decisionDependentHold() const;
    // The short title of that reason, as the problem board names it.
    std::optional<QString> decisionDependentHoldTitle() const;
    // Every reason that holds, in the order they are told.
    QStringList decisionDependentHolds() const;
    // The same as values.
    std::vector<DecisionProblem> decisionDependentProblems() const;
    // The user has seen what was set aside or left unmerged.
    void goAhead();
    // Only what the user has to see holds (nothing that still stands).
    bool isWaitingForGoAhead() const;

    // Decisions that exist but are not in the store, told on the problem
    // board under the problem's file: until the user has seen them
    // (goAhead(), or the problem acknowledged; noted for later runs until
    // then), or, `lasting`, for as long as this run lasts. The problem's
    // `aside`: the file kept aside whose decisions are not used, for the
    // acknowledgement to count.
    void holdFor(const DecisionProblem& problem, bool lasting);
    // The same, told in the caller's words.
    void holdFor(const QString& file, const QString& title, const QString& message, bool lasting,
                 const QString& aside = QString());
    // Where holds that wait for the user are noted; none without files.
    const std::shared_ptr<UnseenDecisionHolds>& unseenHolds() const;
    // Why the last save failed; none once one succeeded.
    const std::optional<QString>& saveError() const;
    // Where the decisions made while another process holds the store are
    // kept until they are saved; none without files.
    const std::shared_ptr<ReviewDecisionsJournal>& journal() const { return m_journal; }

    // The first call loads (and merges with the local state); later ones,
    // and any call that applied nothing, try the parked decisions again with
    // the new maps.
    QCoro::Task<> applyCloudIdentity(sources::DedupAssetList assets, storage::CloudIdentifierMap cloudTokenByLocal,
                                     storage::CloudIdentifierMap localByCloudToken);
    // The same over a shared list, which is not copied.
    platform::KeptTask<> applyCloudIdentity(std::shared_ptr<const sources::DedupAssetList> assets,
                                            storage::CloudIdentifierMap cloudTokenByLocal,
                                            storage::CloudIdentifierMap localByCloudToken);
    // After another machine changed the file, or when the application is
    // active again: loads and merges with the local state.
    QCoro::Task<> reloadFromStore(sources::DedupAssetList assets, storage::CloudIdentifierMap cloudTokenByLocal,
                                  storage::CloudIdentifierMap localByCloudToken);
    platform::KeptTask<> reloadFromStore(std::shared_ptr<const sources::DedupAssetList> assets,
                                         storage::CloudIdentifierMap cloudTokenByLocal,
                                         storage::CloudIdentifierMap localByCloudToken);
    platform::KeptTask<> hydrateFromStore(std::shared_ptr<const sources::DedupAssetList> assets, bool hadLocalState);

    // Writes the live state now: the local copy, then the cloud copy. Never
    // fails; writes nothing while the stored state is unknown.
    QCoro::Task<> saveNow();
    // Before a commit: what another process wrote into the decisions file
    // since this one last read or wrote it is read and merged (the file is
    // read only then); and changes not yet saved (the rejects the commit is
    // about to carry out) are saved, so that a commit cut short finds them
    // staged at the next start.
    platform::KeptTask<> catchUpAndStage();
    // saveNow() when something is left to write (a change, a failed or held
    // save, a cloud copy behind); quitting and flushing use it.
    platform::KeptTask<> saveIfChanged();
    // For quitting: runs saveNow() to its end, processing events meanwhile,
    // at most `limit` long.
    void saveBeforeExit(std::chrono::milliseconds limit = std::chrono::seconds(20));

    // The live state as an envelope, stamped now. Changes nothing.
    ReviewDecisionsEnvelope makeEnvelope() const;
    bool hasLocalState() const;
    // Whether writing `a` back adds something to `b`: other counts, or a later
    // asset decision, else a later stack record.
    static bool envelopeIsNewer(const ReviewDecisionsEnvelope& a, const ReviewDecisionsEnvelope& b);

private:
    void installSaveAction();
    // saveNow(), with or without the cloud copy.
    platform::KeptTask<> save(bool withCloud);
    void cancelScheduledSave();
    // After a load that ended without error: whether saves may write now,
    // and the cloud copy with them.
    void learnStoredState();
    QString filePath() const;
    platform::KeptTask<> noteSalvage(const DualReviewDecisionsStore::Salvage& salvage);
    // The files the last load kept aside (another source or version, an
    // unusable synced copy), each held until seen.
    platform::KeptTask<> noteSetAside();
    QString cloudFilePath() const;
    // While a wait for another process's hold lasts: this device's
    // decisions not yet written go to the journal, each once.
    void journalIfHeld();
    // A save whose envelope was made at `madeAt`, after `appends` entries of
    // the journal and with the journals `taken` up, was written.
    void noteWritten(kit::Date madeAt, std::uint64_t appends, const QStringList& taken);
    // The journals of processes that ended, for a load to merge; damaged
    // ones are told.
    platform::KeptTask<std::optional<ReviewDecisionsEnvelope>> takeUpJournals();
    void noteJournalFailure(const std::exception& error);

    std::shared_ptr<ReviewDecisionStore> m_store;
    std::shared_ptr<DualReviewDecisionsStore> m_dual;
    platform::Clock& m_clock;
    std::shared_ptr<DecisionProblemReports> m_reports;
    std::shared_ptr<DecisionHoldPolicy> m_holds;
    std::shared_ptr<ParkedDecisionResolver> m_resolver;
    bool m_didLoadFromDisk = false;
    bool m_knowsStoredState = false;
    // A save was asked for while the stored state was unknown.
    bool m_saveHeldBack = false;
    // The cloud store existed when the state became known; one attached
    // later has a copy nobody here has read.
    bool m_knewCloud = false;
    // The last load ran with a cloud store.
    bool m_cloudAtLastLoad = false;
    // Never null.
    std::shared_ptr<const sources::DedupAssetList> m_lastAssets = std::make_shared<const sources::DedupAssetList>();
    std::uint64_t m_savesWritten = 0;
    // A change the files do not hold yet.
    bool m_unsaved = false;
    // The first hydration's load runs.
    bool m_firstLoadRunning = false;
    // Callers that came while the first load ran: resumed once it has applied the files.
    std::vector<std::shared_ptr<QPromise<void>>> m_firstLoadWaiters;
    // A reload came while the first load ran.
    bool m_reloadAfterFirstLoad = false;
    // The last save wrote this machine's copy only.
    bool m_cloudBehind = false;
    // The last load read the synced copy alone; this machine's is not
    // written yet.
    bool m_localBehind = false;
    std::shared_ptr<ReviewDecisionsJournal> m_journal;
    // This device's decisions from then on may not be written yet.
    kit::Date m_writtenUntil;
    // The entries in the own journal, by their text.
    std::unordered_set<std::string> m_journalled;
    // Journals of ended processes whose entries joined the store, until a
    // save writes them; those read by a load whose entries are not in yet.
    QStringList m_journalsTaken;
    QStringList m_journalsReading;
    // The latest decision in the own journal.
    kit::Date m_newestJournalled{-std::numeric_limits<double>::infinity()};
    QMetaObject::Connection m_changes;
    storage::StoreFolderLock::WaitObservation m_waits;
};

} // namespace pq::decisions
