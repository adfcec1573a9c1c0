// The commit of staged rejects: checks that there is something to commit,
// that the sources are ready and that each has a reject destination; hands
// each source's photos to its destination in ascending order of source id;
// records statistics and removed-people counts, forgets and saves the
// decisions; prunes the committed photos from the dedup cache and from the
// groups, each of which goes back to analysis.
//
// Owns: `isCommitting`, `commitError`, `lastCommit`. It reaches the sources
// only through the catalog's contracts (a source by id, its reject
// destination) and the statistics only through the session's environment.
//
// One process at a time: a commit holds the store folder's lock
// (StoreFolderLock) from before it reads the decisions until it has written
// them; the rejects it carries out are saved as staged before the first
// move, and the statistics are written before the decisions are closed. A
// wait for another process's hold is told on the problem board (with that
// process's id); a lock that cannot be taken refuses the commit with the
// reason, for a commit without it could count or move photos twice.
//
// Threads: main thread only. A run suspends at each destination, at the
// statistics, at the decision save and in the pruning, and a settlement
// between slices of its search; other work of the main thread goes on
// meanwhile. One run at a time: a call while one runs is
// refused without effect; a call while an interrupted commit is settled (the
// next start's settlement) waits for it, then carries out what is still
// staged. A photo un-staged while the run waits is left out of every
// destination called after that.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <QPromise>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "platform/core/apppaths.h"
#include "platform/core/clock.h"
#include "platform/core/kepttask.h"
#include "session/commit.h"
#include "sources/contracts/dedupasset.h"
#include "sources/contracts/photoscommitresult.h"
#include "stats/cleanupcontribution.h"
#include "storage/dedup/identitykeys.h"

namespace pq::sources {
class PhotoSourceCatalog;
} // namespace pq::sources

namespace pq::decisions {
class ReviewDecisionStore;
class ReviewDecisionPersistence;
} // namespace pq::decisions

namespace pq::storage {
class StoreProblems;
} // namespace pq::storage

namespace pq::session {

class DedupCacheFront;

class CommitCoordinator final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<pq::destinations::PhotosCommitResult> lastCommit READ lastCommit NOTIFY lastCommitChanged FINAL)
    Q_PROPERTY(bool isCommitting READ isCommitting NOTIFY isCommittingChanged FINAL)
    Q_PROPERTY(std::optional<QString> commitError READ commitError NOTIFY commitErrorChanged FINAL)

public:
    // What the coordinator asks of the session.
    class Host {
    public:
        virtual ~Host() = default;
        // The groups' half of the pruning: every group of the queue that
        // held one of the photos goes back to deferred without them.
        virtual void dropFromGroups(const std::unordered_set<std::string>& uris) = 0;
        virtual const storage::CloudIdentifierMap& cloudTokenByLocal() const = 0;
        // The session, held while a commit the screens started runs.
        virtual std::shared_ptr<const void> keepAlive() = 0;
    };

    static constexpr const char* nothingStagedMessage = "Mark photos Remove in a stack before emptying Rejected.";

    CommitCoordinator(std::shared_ptr<sources::PhotoSourceCatalog> sources, decisions::ReviewDecisionStore& decisions,
                      decisions::ReviewDecisionPersistence& persistence, DedupCacheFront& cache,
                      CommitStatistics statistics, platform::StoreFolders folders, platform::Clock& clock, Host& host);

    // ---- Published: each assignment notifies, changed or not.
    const std::optional<destinations::PhotosCommitResult>& lastCommit() const { return m_lastCommit; }
    bool isCommitting() const { return m_isCommitting; }
    const std::optional<QString>& commitError() const { return m_commitError; }
    void setCommitError(std::optional<QString> value);
    // The error alert's OK.
    void clearCommitError() { setCommitError(std::nullopt); }
    // A new scope: no last commit, no error.
    void clearOutcome();
    // The session, held by the coordinator's own coroutines (KeptTask) while they run.
    std::shared_ptr<const void> keepAlive() const { return m_host.keepAlive(); }

    // Commits the photos; none refuses with the "Mark photos Remove…" text.
    // The result, present when at least one photo was committed and no
    // destination failed, is the new lastCommit.
    QCoro::Task<std::optional<destinations::PhotosCommitResult>> commit(sources::DedupAssetList staged);
    // The screens' commits, which hold the session while they run.
    // The rail's photos; an empty list is refused ("Mark photos Remove…").
    // A call while a commit runs is refused: nothing happens and nothing is
    // returned.
    platform::KeptTask<std::optional<destinations::PhotosCommitResult>> commitRejects(sources::DedupAssetList assets);
    // Every staged reject of the source, whatever scope shows it.
    platform::KeptTask<std::optional<destinations::PhotosCommitResult>> commitAllStagedRejects();
    // Drops the committed photos from the cache and the groups, then saves
    // the cache at once.
    QCoro::Task<> pruneCommittedAssets(std::vector<std::string> uris);

    // A commit that never finished (the process ended part way) left some
    // staged photos in the Trash or the reject folder: those are recorded as
    // committed, their decisions closed and saved first and then counted in
    // the statistics (a run that ends between the two leaves them uncounted
    // rather than counted twice). The rest stay staged. Looks at the parked
    // staged rejects, at `staged`, and at the file a staged photo's decision
    // was made for where another file now stands in its place (a copy put
    // back, which then stays and is no longer staged); answers the uris
    // closed. Every commit runs it first; the session runs it once after the
    // first load.
    QCoro::Task<std::unordered_set<std::string>> reconcileInterruptedCommits(sources::DedupAssetList staged = {});
    // The first call reconciles; later ones do nothing.
    QCoro::Task<> reconcileOnceAfterLoad();
    // An interrupted commit is being settled.
    bool isReconciling() const { return m_isReconciling; }
    // Where a commit that waits for another process's hold on the store
    // says so (none: nowhere seen). Must outlive the coordinator.
    void setProblemBoard(storage::StoreProblems* board) { m_problems = board; }
    // A commit waits for another process to let the store go.
    bool isWaitingForStoreLock() const { return m_waitingForLock; }

Q_SIGNALS:
    void lastCommitChanged();
    void isCommittingChanged();
    void commitErrorChanged();

private:
    // What the destinations did, in commit order.
    struct Outcome {
        std::vector<destinations::PhotosCommitResult> results;
        std::vector<std::string> committedURIs;
        std::optional<stats::CleanupDisposition> photosDisposition;
        std::optional<stats::CleanupDisposition> folderDisposition;
        // One line per failed source: "<source name>: <error>".
        std::optional<QString> failure;
    };

    // The folder whose lock a commit holds: the application-support root.
    std::optional<QString> storeFolder() const;
    void setLastCommit(std::optional<destinations::PhotosCommitResult> value);
    void setIsCommitting(bool value);
    // The refusal text when the run may not start.
    std::optional<QString> check(const sources::DedupAssetList& staged,
                                 const std::map<std::string, sources::DedupAssetList>& groups) const;
    QCoro::Task<Outcome> runDestinations(std::map<std::string, sources::DedupAssetList> groups,
                                         std::unordered_set<std::string> stagedAtStart);
    QCoro::Task<> record(const Outcome& outcome, const std::vector<stats::CleanupContribution>& contributions);
    // Resumes once the settlement under way has ended.
    QCoro::Task<> settlementEnded();

    const std::shared_ptr<sources::PhotoSourceCatalog> m_sources;
    decisions::ReviewDecisionStore& m_decisions;
    decisions::ReviewDecisionPersistence& m_persistence;
    DedupCacheFront& m_cache;
    const CommitStatistics m_statistics;
    const platform::StoreFolders m_folders;
    platform::Clock& m_clock;
    Host& m_host;

    std::optional<destinations::PhotosCommitResult> m_lastCommit;
    bool m_isCommitting = false;
    // A reconciliation runs: another one, or a commit, would count its
    // photos again.
    bool m_isReconciling = false;
    // Commits asked for during a settlement, let go when it ends; a future
    // each rather than a signal, so that a waiter gone meanwhile is never
    // resumed.
    std::vector<std::shared_ptr<QPromise<void>>> m_reconcileWaiters;
    // A commit waits for the store (another process's commit) or reads it.
    bool m_isWaitingForStore = false;
    bool m_reconciledAfterLoad = false;
    bool m_waitingForLock = false;
    std::optional<QString> m_commitError;
    storage::StoreProblems* m_problems = nullptr;
};

} // namespace pq::session
