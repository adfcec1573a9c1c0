// The session's side of the dedup result cache of its source.
//
// Owns: the dual result store (absent when it could not be made: the cache
// then lives in memory only), the envelope in memory and whether it was
// loaded, the debounced save, the scope hint stored into cached groups, and
// the start of the cloud container monitor. Loads the envelope once, records
// finished groups, saves half a second after the last change, forgets groups
// for a rescan or a commit. Restoring the queue's groups from it is the
// session's (it needs the queue and the catalog too).
//
// A save that fails is told on the stores' problem board; the envelope stays
// in memory and the next save writes it.
//
// Threads: main thread only. The store is a serialised object reached by
// awaiting it; the debounced save holds the session weakly while it waits,
// and its wait belongs to the front: it ends when the front goes, so no task
// is left waiting on a timer nobody will fire.
// The screens await its load and save directly: each holds the session while
// it runs.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <QString>

#include <qcoro/qcorotask.h>

#include "platform/core/apppaths.h"
#include "platform/core/clock.h"
#include "platform/core/kepttask.h"
#include "platform/core/maintask.h"
#include "session/groupscansnapshot.h"
#include "session/keepalive.h"
#include "session/scanrunner.h"
#include "storage/dedup/cachedgroup.h"
#include "storage/dedup/dedupcacheenvelope.h"

namespace pq::storage {
class StoreProblems;
class DualDedupResultStore;
class UbiquitousCacheMonitor;
} // namespace pq::storage

namespace pq::session {

// Written for this source, schema, kit and analysis; nothing else is read.
bool isAcceptedCacheEnvelope(const storage::DedupCacheEnvelope& envelope, const QString& sourceId);
// Current stamps, created and updated now, no groups.
storage::DedupCacheEnvelope freshCacheEnvelope(const QString& sourceId, const platform::Clock& clock);
// The cached form of a finished group (ready or empty), stamped with the
// clock's present instant; nothing for a group that is not finished. Stacks
// of fewer than two photos are left out.
std::optional<storage::CachedGroup> cachedGroup(const GroupScanSnapshot& snapshot, std::optional<std::string> scopeHint,
                                                const storage::CloudIdentifierMap& cloudIdentifiers,
                                                const platform::Clock& clock);

class DedupCacheFront {
public:
    static constexpr platform::Duration saveDebounce = std::chrono::milliseconds(500);

    // Makes the store for the source; `start` runs the debounced save.
    // `problems`: where a failed save is told (none: nowhere seen).
    DedupCacheFront(QString sourceId, const platform::StoreFolders& folders, platform::Clock& clock,
                    storage::UbiquitousCacheMonitor& monitor, storage::StoreProblems* problems, TaskStarter start,
                    KeepAlive keepAlive);
    ~DedupCacheFront();
    DedupCacheFront(const DedupCacheFront&) = delete;
    DedupCacheFront& operator=(const DedupCacheFront&) = delete;
    // The session, held by the front's own coroutines (KeptTask) while they run.
    std::shared_ptr<const void> keepAlive() const { return m_keepAlive(); }

    storage::DualDedupResultStore* store() const { return m_store.get(); }
    const std::optional<storage::DedupCacheEnvelope>& envelope() const { return m_envelope; }
    bool isLoaded() const { return m_loaded; }
    // The envelope's groups by composed key, the first of a key: made again
    // only after the envelope changed otherwise than by record(), so that a
    // restore in batches does not walk every group for each batch.
    const std::unordered_map<std::string, std::size_t>& groupsByKey() const;
    const platform::TaskHandle* saveTask() const { return m_saveTask ? &*m_saveTask : nullptr; }
    const std::optional<std::string>& scopeHint() const { return m_scopeHint; }
    void setScopeHint(std::optional<std::string> hint) { m_scopeHint = std::move(hint); }
    storage::UbiquitousCacheMonitor& monitor() const { return m_monitor; }
    bool didStartMonitor() const { return m_didStartMonitor; }

    // Starts the cloud container monitor, once.
    void startMonitorIfNeeded();
    // The store attaches its cloud copy when the container is there.
    void attachCloudIfAvailable();
    // Reads the stored envelope once (again with `force`, merging it into the
    // one in memory); a foreign or unreadable one is replaced by a fresh one.
    platform::KeptTask<> loadIfNeeded(bool force);
    // A finished group into the envelope, saved after the debounce; whether
    // it was recorded (a group that is not finished is not).
    bool record(const GroupScanSnapshot& snapshot, const storage::CloudIdentifierMap& cloudIdentifiers);
    // A rescan: the group leaves the envelope and a save is scheduled.
    void forgetGroup(const std::string& groupID);
    // The commit: every cached group holding one of the identity keys goes
    // (the envelope is loaded first when it was not).
    QCoro::Task<> removeGroupsHolding(std::unordered_set<std::string> keys);
    void scheduleSave();
    // Stamps the envelope and writes it; a file not yet read is read first.
    platform::KeptTask<> saveNow();
    // Drops the debounced save, then saves now.
    QCoro::Task<> saveNowInsteadOfLater();

    // Why the last save failed; none once one succeeded.
    const std::optional<QString>& saveError() const { return m_saveError; }

private:
    struct SaveDelay;
    // Ends the debounced save's wait: `fired` when its time has come.
    void endSaveDelay(bool fired);
    void noteSaveResult(const std::exception* error);

    const QString m_sourceId;
    platform::Clock& m_clock;
    storage::UbiquitousCacheMonitor& m_monitor;
    TaskStarter m_start;
    const KeepAlive m_keepAlive;
    std::shared_ptr<storage::DualDedupResultStore> m_store;
    std::optional<storage::DedupCacheEnvelope> m_envelope;
    // Counts the changes of m_envelope that may move or drop groups.
    std::uint64_t m_envelopeVersion = 0;
    mutable std::unordered_map<std::string, std::size_t> m_groupsByKey;
    mutable std::optional<std::uint64_t> m_groupsByKeyVersion;
    bool m_loaded = false;
    bool m_didStartMonitor = false;
    std::optional<platform::TaskHandle> m_saveTask;
    std::unique_ptr<platform::ClockTimer> m_saveTimer;
    SaveDelay* m_saveDelay = nullptr;
    std::optional<std::string> m_scopeHint;
    std::optional<QString> m_saveError;
};

} // namespace pq::session
