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
// What goes wrong is told on the stores' problem board (StoreProblems):
// - a local file that could not be read (no permission, a folder in its
//   place): it stays as it is, nothing is saved over it, and decisions hold
//   (decisionDependentHold()) until a later load reads it; every save tries
//   that load again first;
// - a damaged file: moved aside, what it held whole kept (salvaged), and
//   decisions hold until the user has seen that and goes ahead;
// - a save that failed: the decisions stay in memory, the next save (the
//   next change, a flush, quitting) tries again, and a save that succeeds
//   clears the problem.
//
// Threads: main thread only. Owned by a shared_ptr (make() gives one); the
// store's debounced save holds it weakly.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <exception>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "decisions/dualreviewdecisionsstore.h"
#include "decisions/reviewdecisionsenvelope.h"
#include "decisions/reviewdecisionstore.h"
#include "platform/core/clock.h"
#include "sources/contracts/dedupasset.h"
#include "storage/dedup/identitykeys.h"

namespace pq::storage {
class StoreProblems;
}

namespace pq::decisions {

class ReviewDecisionPersistence : public std::enable_shared_from_this<ReviewDecisionPersistence> {
public:
    // Makes the store's debounced save run saveNow(). Without a dual store
    // nothing is loaded or saved. The clock stamps the envelopes.
    static std::shared_ptr<ReviewDecisionPersistence> make(std::shared_ptr<ReviewDecisionStore> store,
                                                           std::shared_ptr<DualReviewDecisionsStore> dual,
                                                           platform::Clock& clock = platform::Clock::system());

    ReviewDecisionPersistence(std::shared_ptr<ReviewDecisionStore> store, std::shared_ptr<DualReviewDecisionsStore> dual,
                              platform::Clock& clock);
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
    // rejecting what was not recommended) may run now: the decisions file
    // could not be read, or it was salvaged and the user has not gone ahead.
    std::optional<QString> decisionDependentHold() const;
    // The user has seen what was kept of a damaged file.
    void goAhead();
    // Decisions were salvaged and wait for goAhead() (and nothing worse).
    bool isWaitingForGoAhead() const { return m_salvageHold && !m_loadFailure; }
    // Why the last save failed; none once one succeeded.
    const std::optional<QString>& saveError() const { return m_saveError; }

    // The first call loads (and merges with the local state); later ones,
    // and any call that applied nothing, try the parked decisions again with
    // the new maps.
    QCoro::Task<> applyCloudIdentity(sources::DedupAssetList assets, storage::CloudIdentifierMap cloudTokenByLocal,
                                     storage::CloudIdentifierMap localByCloudToken);
    // After another machine changed the file, or when the application is
    // active again: loads and merges with the local state.
    QCoro::Task<> reloadFromStore(sources::DedupAssetList assets, storage::CloudIdentifierMap cloudTokenByLocal,
                                  storage::CloudIdentifierMap localByCloudToken);
    QCoro::Task<> hydrateFromStore(sources::DedupAssetList assets, bool hadLocalState);

    // Writes the live state now: the local copy, then the cloud copy. Never
    // fails; writes nothing while the stored state is unknown.
    QCoro::Task<> saveNow();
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
    // The identity index of a resolving pass is made off the main thread;
    // none is made while nothing is parked.
    QCoro::Task<> setCloudMaps(sources::DedupAssetList assets, storage::CloudIdentifierMap cloudTokenByLocal,
                               storage::CloudIdentifierMap localByCloudToken);
    // Made on a worker from the store's held photos as they are now.
    QCoro::Task<std::shared_ptr<const ReviewDecisionStore::ResolvingIndex>>
    resolvingIndex(sources::DedupAssetList assets, storage::CloudIdentifierMap cloudTokenByLocal) const;
    void installSaveAction();
    void cancelScheduledSave();
    // After a load that ended without error: whether saves may write now,
    // and the cloud copy with them.
    void learnStoredState();
    storage::StoreProblems& problems() const;
    QString filePath() const;
    void noteLoadFailure(const QString& detail);
    void noteLoadSucceeded();
    void noteSalvage(const DualReviewDecisionsStore::Salvage& salvage);
    void noteSaveFailure(const std::exception& error);
    void noteSaved();

    std::shared_ptr<ReviewDecisionStore> m_store;
    std::shared_ptr<DualReviewDecisionsStore> m_dual;
    platform::Clock& m_clock;
    bool m_didLoadFromDisk = false;
    bool m_knowsStoredState = false;
    // A save was asked for while the stored state was unknown.
    bool m_saveHeldBack = false;
    // The cloud store existed when the state became known; one attached
    // later has a copy nobody here has read.
    bool m_knewCloud = false;
    // The last load ran with a cloud store.
    bool m_cloudAtLastLoad = false;
    sources::DedupAssetList m_lastAssets;
    std::uint64_t m_savesWritten = 0;
    // The local file could not be read: why.
    std::optional<QString> m_loadFailure;
    // What was salvaged, until the user goes ahead.
    std::optional<QString> m_salvageHold;
    std::optional<QString> m_saveError;
};

} // namespace pq::decisions
