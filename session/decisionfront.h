// The session's side of the review decisions of its source.
//
// Owns: the decision store the screens rate into, its persistence to the
// decisions files (in memory only when the files cannot be made), the
// photos' cloud identity that joins decisions made on another machine, and
// the photos of the last hydration, which a reload reads for. Loads the
// stored decisions once the browser has the photos, reloads after another
// machine changed them, flushes and saves before the process quits.
//
// Threads: main thread only, like the session. The screens await it
// directly: a hydration or reload holds the session while it runs.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "decisions/photoscloudidentitysnapshot.h"
#include "session/legacycachemerge.h"
#include "platform/core/apppaths.h"
#include "platform/core/clock.h"
#include "platform/core/kepttask.h"
#include "sources/contracts/dedupasset.h"

namespace pq::platform {
class DefaultsStore;
} // namespace pq::platform

namespace pq::storage {
class StoreProblems;
class UbiquitousCacheMonitor;
} // namespace pq::storage

namespace pq::decisions {
class ReviewDecisionReader;
class ReviewDecisionStore;
class ReviewDecisionPersistence;
} // namespace pq::decisions

namespace pq::session {

class DecisionFront {
public:
    // What the front asks of the session.
    class Host {
    public:
        virtual ~Host() = default;
        // A commit that never finished is settled once the stored decisions
        // are known.
        virtual QCoro::Task<> settleInterruptedCommit() = 0;
        // The session, held while a hydration or reload runs.
        virtual std::shared_ptr<const void> keepAlive() = 0;
    };

    using CloudIdentifierLookup = decisions::PhotosCloudIdentitySnapshot::CloudIdentifierLookup;

    // How long the decisions' folder stays unchanged before a look at it.
    static constexpr std::chrono::milliseconds fileSettleDelay{150};

    // Makes the store and its persistence for the source; never fails.
    // `problems`: where the files' failures are told (none: nowhere seen).
    DecisionFront(const QString& sourceId, const platform::StoreFolders& folders, platform::DefaultsStore& defaults,
                  platform::Clock& clock, storage::UbiquitousCacheMonitor& monitor, storage::StoreProblems* problems,
                  CloudIdentifierLookup cloudIdentifierLookup, Host& host);
    ~DecisionFront();
    DecisionFront(const DecisionFront&) = delete;
    DecisionFront& operator=(const DecisionFront&) = delete;
    // The session, held by the front's own coroutines (KeptTask) while they run.
    std::shared_ptr<const void> keepAlive() const { return m_host.keepAlive(); }

    // Decisions an earlier command line kept apart that did not join the
    // shared file hold every decision-dependent action.
    void holdForUnmergedDecisions(const LegacyMergeOutcome& outcome);

    // Owned, never replaced.
    decisions::ReviewDecisionStore* store() const { return m_store.get(); }
    // The same store as the screens see it: read, never written (they decide
    // through the review service).
    const decisions::ReviewDecisionReader* reader() const;
    decisions::ReviewDecisionPersistence* persistence() const { return m_persistence.get(); }

    // Once the browser has loaded the photos: their cloud identifiers are
    // asked for, and the first call loads the persisted decisions.
    platform::KeptTask<> hydrate(sources::DedupAssetList assets);
    // Another machine changed the decisions file, or the application is
    // active again: loads and merges, with the given photos (none: those of
    // the last hydration), which become the photos of the last hydration.
    // False, and nothing read, without photos.
    platform::KeptTask<bool> reload(std::shared_ptr<const sources::DedupAssetList> assets = nullptr);
    // The cloud copies attached: the decisions given the present cloud
    // identity of the photos, which become the photos of the last hydration.
    platform::KeptTask<> attachCloud(std::shared_ptr<const sources::DedupAssetList> assets);
    // The application leaves the foreground, or a commit finished.
    void flush();
    // Quitting: returns once the decisions are written.
    void finishBeforeExit();

    // What another process (the command line's commit) wrote into this
    // machine's decisions file is read once its write is over: on each
    // change of the file, after the store folder's lock is free again.
    void watchLocalFile();

    const decisions::PhotosCloudIdentitySnapshot& cloudIdentity() const { return m_cloudIdentity; }
    void setCloudIdentity(decisions::PhotosCloudIdentitySnapshot identity) { m_cloudIdentity = std::move(identity); }
    // The library's identifier call the session was made with, for the
    // browser's snapshot off the main thread; may be empty.
    const CloudIdentifierLookup& cloudIdentifierLookup() const { return m_cloudIdentifierLookup; }

private:
    // Reads what another process wrote, when it did; runs one at a time.
    platform::KeptTask<> catchUpWithOtherProcesses();

    Host& m_host;
    // The root whose lock another process's commit holds.
    const platform::StoreFolders m_folders;
    const CloudIdentifierLookup m_cloudIdentifierLookup;
    std::shared_ptr<decisions::ReviewDecisionStore> m_store;
    std::shared_ptr<decisions::ReviewDecisionPersistence> m_persistence;
    decisions::PhotosCloudIdentitySnapshot m_cloudIdentity = decisions::PhotosCloudIdentitySnapshot::empty();
    // Never null.
    std::shared_ptr<const sources::DedupAssetList> m_lastHydrateAssets =
        std::make_shared<const sources::DedupAssetList>();
    std::unique_ptr<QFileSystemWatcher> m_fileWatch;
    // Changes come in bursts (a temporary file, then its rename).
    std::unique_ptr<QTimer> m_fileSettle;
    bool m_catchingUp = false;
    bool m_catchUpAgain = false;
};

} // namespace pq::session
