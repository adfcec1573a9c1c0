// The one statistics store of the application: the user's statistics
// envelope and what the screens show of it (the snapshot, the latest
// commit's totals, the community totals). Every change goes through here, is
// published at once (envelope first, then its snapshot) and is saved to the
// local file and the cloud copy, in the order of the changes. When the user
// shares, pending removed events are handed to the upload client and the
// community totals fetched.
//
// - Changes made while the first load is still running are applied again on
//   top of the loaded statistics, so they are not lost.
// - Sharing runs one pass at a time; an event that this run has already
//   sent is not offered again, also when a merged copy still lists it as
//   pending.
// - A reset writes the fresh statistics, stamped with the reset, over both
//   copies (rather than leaving no file), so that an older copy from another
//   machine cannot bring back the old contributor id and totals.
// - This machine's file that is there but cannot be read is kept as it is:
//   nothing is saved over it, the changes of this run wait in memory, and
//   each change (and each flush) tries to read it again; once it reads, the
//   changes are applied on top of it and saved.
// - A save that fails, and a damaged file moved aside, are told on the
//   stores' problem board; a failed save is tried again with the next
//   change, every retryInterval while it fails, and at flush().
// - A commit's events are first written to a journal beside the decisions
//   ("Cache/commit-statistics.json"), and leave it once a save holds them:
//   statistics that could not be saved (a read-only folder, a full disk, an
//   end of the process) are recorded by a later run, once. A journal write
//   that fails is tried again as a failed save is (the events wait in
//   memory meanwhile). A damaged journal (cut short, too large, nested
//   beyond reason) is never removed: it is kept aside and told, and the
//   commits that stood whole in it go on in a fresh one.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <qcoro/qcorotask.h>

#include "platform/core/clock.h"
#include "platform/core/fileops.h"
#include "platform/core/latestrequest.h"
#include "stats/cleanupcommunitysummary.h"
#include "stats/cleanupcontribution.h"
#include "stats/cleanupimpact.h"
#include "stats/cleanupstatsenvelope.h"
#include "stats/cleanupstatssnapshot.h"
#include "stats/store/cleanupstatsbackend.h"
#include "stats/upload/cleanupsharingservice.h"

namespace pq::storage {
class StoreProblems;
}

namespace pq::stats {

// A commit's event in the journal of commit statistics, with the photos it
// counts.
struct CleanupStatsJournalEntry {
    CleanupEvent event;
    std::vector<std::string> uris;
};

class CleanupStatsStore : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t topLimit = 8;
    // How long after a failed write (of the file or of the journal) it is
    // tried again, for as long as it fails.
    static constexpr platform::Duration retryInterval = std::chrono::seconds(30);

    // Reads `localFilePath` at once (a fresh envelope when it gives none),
    // then loads through `backend` (none: in memory only) in a task of its
    // own. `sharing` must outlive the store.
    CleanupStatsStore(const QString& localFilePath, std::unique_ptr<CleanupStatsBackend> backend,
                      CleanupSharingService& sharing, platform::Clock& clock,
                      QObject* parent = nullptr);
    ~CleanupStatsStore() override;

    const CleanupStatsEnvelope& envelope() const { return m_envelope; }
    const CleanupStatsSnapshot& snapshot() const { return m_snapshot; }
    const std::optional<CleanupImpact>& lastImpact() const { return m_lastImpact; }
    const std::optional<CleanupCommunitySummary>& communitySummary() const { return m_communitySummary; }
    bool hasBackend() const { return m_backend != nullptr; }
    bool isInitialLoadRunning() const { return m_initialLoadRunning; }
    // No save, load or sharing pass is under way.
    bool isIdle() const { return m_tasksRunning == 0; }
    // There is a statistics server to share with.
    bool canShare() const { return m_sharing.isConfigured(); }
    // A load or save of the files is under way.
    bool isWritingFiles() const { return m_fileTasks > 0; }
    // This machine's file is there and could not be read at the last try.
    bool isLocalFileUnreadable() const { return m_localUnreadable; }
    // Why the last save failed; none once one succeeded.
    const std::optional<QString>& saveError() const { return m_saveError; }

    // Where the journal of commit statistics is written; the real file
    // system unless a test puts a seam in between. Must outlive the store.
    void setJournalFileOps(platform::FileOps& ops) { m_journalOps = &ops; }

    // Where failures are told; none (the default): a board nobody reads.
    // What was found before it is given (a load that ended at once) is told
    // on it then.
    void setProblemBoard(storage::StoreProblems* board);

    // Returns once every load and save started so far has ended, after
    // trying again what failed (an unreadable file's read, a failed save).
    QCoro::Task<> flush();

    // `committedURIs`: the uris the commit did send away; a disposition per
    // source kind that was committed.
    void recordCommit(const std::vector<CleanupContribution>& contributions, const std::set<std::string>& committedURIs,
                      std::optional<CleanupDisposition> photosDisposition,
                      std::optional<CleanupDisposition> folderDisposition, kit::Date at);
    void setShareOptIn(bool shareOptIn, kit::Date at);
    void resetStatistics(kit::Date at);
    QCoro::Task<> refreshSharing();
    void markShared(const std::vector<std::string>& eventIds, kit::Date at);

Q_SIGNALS:
    void envelopeChanged();
    void snapshotChanged();
    void lastImpactChanged();
    void communitySummaryChanged();

private:
    using Change = std::function<CleanupStatsEnvelope(const CleanupStatsEnvelope&)>;

    // Applies the change now and, while the first load runs, keeps it to
    // apply again on the loaded envelope.
    void change(Change change);
    void applyEnvelope(CleanupStatsEnvelope envelope);
    void publish(CleanupStatsEnvelope envelope);
    QCoro::Task<> initialLoad();
    void finishInitialLoad(CleanupStatsEnvelope loaded);
    // Drops the ids this run has sent from the pending list; true when any went.
    bool withoutSentIds(CleanupStatsEnvelope& envelope) const;
    void run(QCoro::Task<> task);
    // run() for a load or save of the files.
    void runFiles(QCoro::Task<> task);
    QCoro::Task<> persist(CleanupStatsEnvelope envelope);
    // The journal of commit statistics not yet known saved (see the .cpp):
    // adds the events, and writes what could not be written before.
    void journalEvents(const std::vector<CleanupEvent>& events, const std::vector<std::vector<std::string>>& uris);
    // Its entries; a damaged journal is kept aside and told, and what stood
    // whole in it is given. None when it must not be written over.
    std::optional<std::vector<CleanupStatsJournalEntry>> readJournal();
    // Drops what the saved statistics hold.
    void pruneJournal(const CleanupStatsEnvelope& saved);
    // Tries a failed save, an unreadable file's read and an unwritten
    // journal again, after retryInterval.
    void scheduleRetry();
    void retryWrites();
    // Records what the journal holds and the statistics lack.
    void replayJournal();
    // Reads the unreadable file again, unless a read is under way.
    void retryLoad();
    storage::StoreProblems& problems() const;
    void reportSetAside();
    void noteSaveResult(const std::optional<QString>& error);
    kit::Date now() const;

    std::unique_ptr<CleanupStatsBackend> m_backend;
    CleanupSharingService& m_sharing;
    platform::Clock& m_clock;
    CleanupStatsEnvelope m_envelope;
    CleanupStatsSnapshot m_snapshot;
    std::optional<CleanupImpact> m_lastImpact;
    std::optional<CleanupCommunitySummary> m_communitySummary;
    bool m_initialLoadRunning = false;
    std::vector<Change> m_changesDuringLoad;
    // Ids the server accepted in this run.
    std::set<std::string> m_sentEventIds;
    bool m_sharingPassRunning = false;
    // Dropped by every reset: a pass begun before one drops its answers.
    platform::LatestRequest m_sinceReset;
    int m_tasksRunning = 0;
    int m_fileTasks = 0;
    // Those waiting in flush() for the file work, and for the sharing pass
    // that runs, to end.
    std::vector<std::shared_ptr<QPromise<void>>> m_fileWaiters;
    std::vector<std::shared_ptr<QPromise<void>>> m_sharingWaiters;
    QString m_localFilePath;
    QString m_journalPath;
    // The last commit's statistics reached the journal.
    bool m_journalled = false;
    // Journal entries that could not be written yet.
    std::vector<CleanupStatsJournalEntry> m_unjournalled;
    std::unique_ptr<platform::ClockTimer> m_retryTimer;
    platform::FileOps* m_journalOps = &platform::FileOps::system();
    // Weak: the store may outlive the composition whose board it is.
    QPointer<storage::StoreProblems> m_problems;
    // Where failures go without a board: nobody reads it.
    mutable std::unique_ptr<storage::StoreProblems> m_unwatched;
    bool m_loadRunning = false;
    bool m_localUnreadable = false;
    // A change was not saved because the file could not be read.
    bool m_savesHeld = false;
    std::optional<QString> m_saveError;
};

} // namespace pq::stats
