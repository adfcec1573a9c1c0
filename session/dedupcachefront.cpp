/*
 * Keeps one source's scan results in an envelope in memory and writes it through the dual store.
 * Recording or forgetting a group changes the envelope and schedules a debounced save; removing
 * groups by photo leaves the save to the caller. A save before the first load reads the file in
 * first and merges it. `m_envelopeVersion` ties the envelope to the key index: whatever moves
 * groups to other positions must raise it, or `groupsByKey` answers with stale positions.
 */
#include "session/dedupcachefront.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QtDebug>

#include "kit/textkey.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/dedupstore/dualdedupresultstore.h"
#include "storage/stores/storeproblems.h"

namespace pq::session {

// All four stamps must be equal, so an envelope from a newer version is refused just like one from
// an older. `saveNow` writes the same four, which lets the next load accept its file.
bool isAcceptedCacheEnvelope(const storage::DedupCacheEnvelope& envelope, const QString& sourceId)
{
    return envelope.sourceId == sourceId.toStdString()
        && envelope.schemaVersion == storage::DedupCacheEnvelope::currentSchemaVersion
        && envelope.kitPeg == storage::DedupCacheEnvelope::currentKitPeg
        && envelope.analysisVersion == storage::DedupCacheEnvelope::currentAnalysisVersion;
}

storage::DedupCacheEnvelope freshCacheEnvelope(const QString& sourceId, const platform::Clock& clock)
{
    return storage::DedupCacheEnvelope::make(sourceId.toStdString(), clock);
}

std::optional<storage::CachedGroup> cachedGroup(const GroupScanSnapshot& snapshot, std::optional<std::string> scopeHint,
                                                const storage::CloudIdentifierMap& cloudIdentifiers,
                                                const platform::Clock& clock)
{
    using Kind = GroupScanPhase::Kind;
    // Only a finished scan is kept; in any other phase there is no group and `record` returns
    // false.
    const Kind phase = snapshot.phase.kind();
    if (phase != Kind::ready && phase != Kind::empty)
        return std::nullopt;

    storage::CachedGroup group;
    group.groupKey = snapshot.id;
    group.scopeHint = std::move(scopeHint);
    group.startDate = snapshot.startDate;
    group.endDate = snapshot.endDate;
    group.memberIds = storage::primaryIdentityKeys(snapshot.assets, cloudIdentifiers);
    // Without a plan the group is still kept, with its members and no stacks.
    if (snapshot.plan) {
        for (const auto& stack : snapshot.plan->allStacks()) {
            if (stack.members().size() < 2)
                continue;
            storage::CachedStack cached;
            cached.memberIds = storage::primaryIdentityKeys(stack.members(), cloudIdentifiers);
            cached.recommendedIds = storage::primaryIdentityKeys(stack.recommended(), cloudIdentifiers);
            cached.kind = storage::cachedStackKind(stack.kind());
            // Five members with two recommended give 3. The sizes are made signed before the
            // subtraction, since unsigned 2 - 3 would wrap to a huge number; here it gives -1,
            // which is raised to 0.
            cached.recoverableCount = std::max<std::int64_t>(
                0, std::int64_t(stack.members().size()) - std::int64_t(stack.recommended().size()));
            group.stacks.push_back(std::move(cached));
        }
    }
    group.updatedAt = kit::Date{clock.wallSecondsSince1970()};
    return group;
}

// The debounced save's wait: resumed by the front's timer, by the next
// schedule or by the front's end, never left hanging.
struct DedupCacheFront::SaveDelay {
    DedupCacheFront* front;
    std::coroutine_handle<> waiting;
    // True only when the timer ran out; false when a newer schedule or the front's end cut the
    // wait short.
    bool fired = false;

    bool await_ready() const noexcept { return false; }
    // The delay lives in the suspended coroutine's frame, so the front's pointer to it holds until
    // the resume. An earlier wait must have ended by now, or its handle would be overwritten and
    // never resumed.
    void await_suspend(std::coroutine_handle<> handle)
    {
        waiting = handle;
        front->m_saveDelay = this;
        front->m_saveTimer->start(saveDebounce);
    }
    // Reads only the delay itself, not the front, which may be in its destructor.
    bool await_resume() const noexcept { return fired; }
};

DedupCacheFront::DedupCacheFront(QString sourceId, const platform::StoreFolders& folders, platform::Clock& clock,
                                 storage::UbiquitousCacheMonitor& monitor, storage::StoreProblems* problems,
                                 TaskStarter start, KeepAlive keepAlive)
    : m_sourceId(std::move(sourceId))
    , m_clock(clock)
    , m_monitor(monitor)
    , m_start(std::move(start))
    , m_keepAlive(std::move(keepAlive))
{
    m_saveTimer = m_clock.createTimer();
    m_saveTimer->setSingleShot(true);
    QObject::connect(m_saveTimer.get(), &platform::ClockTimer::timeout, m_saveTimer.get(), [this] { endSaveDelay(true); });
    storage::StoreEnvironment stores(m_clock);
    stores.syncedFolder = m_monitor.syncedFolder();
    stores.monitor = &m_monitor;
    stores.problems = problems;
    try {
        m_store = storage::DualDedupResultStore::make(m_sourceId, stores, folders.root());
    } catch (const std::exception& e) {
        // Without it the dedup result cache lives only in memory.
        qInfo("dedup result store unavailable: %s", e.what());
        m_store.reset();
    }
}

DedupCacheFront::~DedupCacheFront()
{
    // The waiting save ends here, without touching the front.
    endSaveDelay(false);
}

// Ends the wait, if there is one. The pointer is emptied first because the coroutine runs on
// inside `resume()`, where its delay goes away. `fired` is set before that, as it decides whether
// the coroutine saves, and no member is touched afterwards.
void DedupCacheFront::endSaveDelay(bool fired)
{
    SaveDelay* delay = std::exchange(m_saveDelay, nullptr);
    if (!delay)
        return;
    m_saveTimer->stop();
    delay->fired = fired;
    delay->waiting.resume();
}

void DedupCacheFront::startMonitorIfNeeded()
{
    if (m_didStartMonitor)
        return;
    m_didStartMonitor = true;
    m_monitor.start();
}

void DedupCacheFront::attachCloudIfAvailable()
{
    if (m_store)
        m_store->attachCloudIfAvailable();
}

// With `force` the file is read again and merged into what is in memory.
platform::KeptTask<> DedupCacheFront::loadIfNeeded(bool force)
{
    if (m_loaded && !force)
        co_return;
    // An envelope may be in memory before the first load: groups finished
    // before it (a scan the user asked for) are kept, never dropped.
    if (!m_store) {
        if (!m_envelope) {
            m_envelope = freshCacheEnvelope(m_sourceId, m_clock);
            ++m_envelopeVersion;
        }
        m_loaded = true;
        co_return;
    }
    std::optional<storage::DedupCacheEnvelope> loaded;
    try {
        loaded = co_await m_store->load();
    } catch (const std::exception& e) {
        qInfo("dedup cache not read: %s", e.what());
        loaded.reset();
    }
    // `m_envelope` is looked at only now, after the wait, because a group may have been recorded
    // while the file was read. An accepted file is then merged with it, or taken whole when memory
    // holds nothing.
    if (loaded && isAcceptedCacheEnvelope(*loaded, m_sourceId)) {
        if (m_envelope)
            m_envelope = storage::DedupCacheEnvelope::merged(*m_envelope, *loaded);
        else
            m_envelope = std::move(*loaded);
    } else if (!m_envelope) {
        // A foreign or unreadable envelope counts as none; the next save
        // replaces the file.
        m_envelope = freshCacheEnvelope(m_sourceId, m_clock);
    }
    ++m_envelopeVersion;
    // Set after a failed or refused read too, so later calls without `force` don't read again.
    m_loaded = true;
}

// Maps each group's composed key to its position, rebuilt only when the version has moved on. If
// groups 0 and 3 share a composed key, `try_emplace` keeps 0. Lookups must compose their key the
// same way.
const std::unordered_map<std::string, std::size_t>& DedupCacheFront::groupsByKey() const
{
    if (m_groupsByKeyVersion == m_envelopeVersion)
        return m_groupsByKey;
    m_groupsByKey.clear();
    if (m_envelope) {
        m_groupsByKey.reserve(m_envelope->groups.size());
        for (std::size_t i = 0; i < m_envelope->groups.size(); ++i)
            m_groupsByKey.try_emplace(kit::composedText(m_envelope->groups[i].groupKey), i);
    }
    m_groupsByKeyVersion = m_envelopeVersion;
    return m_groupsByKey;
}

bool DedupCacheFront::record(const GroupScanSnapshot& snapshot, const storage::CloudIdentifierMap& cloudIdentifiers)
{
    std::optional<storage::CachedGroup> cached = cachedGroup(snapshot, m_scopeHint, cloudIdentifiers, m_clock);
    if (!cached)
        return false;
    if (!m_envelope) {
        m_envelope = freshCacheEnvelope(m_sourceId, m_clock);
        ++m_envelopeVersion;
    }
    // Tells an appended group from a replaced one: when 7 groups become 8, the new one sits at
    // position 7. A current index takes it directly, without a rebuild; a stale one is left for
    // `groupsByKey` to rebuild.
    const std::size_t before = m_envelope->groups.size();
    m_envelope->upsert(std::move(*cached), m_clock);
    // A group replaced keeps its place; a new one is appended.
    if (m_groupsByKeyVersion == m_envelopeVersion && m_envelope->groups.size() > before)
        m_groupsByKey.try_emplace(kit::composedText(m_envelope->groups.back().groupKey), before);
    scheduleSave();
    return true;
}

void DedupCacheFront::forgetGroup(const std::string& groupID)
{
    if (m_envelope) {
        const std::size_t removed = std::erase_if(
            m_envelope->groups, [&](const storage::CachedGroup& group) { return group.groupKey == groupID; });
        // Erasing shifts the groups behind the gap, so the index must be rebuilt.
        if (removed > 0) {
            m_envelope->updatedAt = kit::Date{m_clock.wallSecondsSince1970()};
            ++m_envelopeVersion;
        }
    }
    scheduleSave();
}

// Loads first, so that groups known only to the file are removed as well. `keys` is taken by value
// because the load may suspend. No save is scheduled: the caller sees to it.
QCoro::Task<> DedupCacheFront::removeGroupsHolding(std::unordered_set<std::string> keys)
{
    if (!m_loaded)
        co_await loadIfNeeded(false);
    if (m_envelope) {
        m_envelope->removeGroups(keys, m_clock);
        ++m_envelopeVersion;
    }
}

void DedupCacheFront::scheduleSave()
{
    // A save still waiting is cancelled and resumed unfired, so it returns without writing; five
    // calls in quick succession end in one save. The stop request is looked at only once, right
    // after the wait, so a save already past that point runs on.
    if (m_saveTask)
        m_saveTask->cancel();
    endSaveDelay(false);
    m_saveTask = m_start(
        [this](std::shared_ptr<void> hold, std::stop_token stop) -> QCoro::Task<> {
            // Held weakly while it waits: a session let go meanwhile is not
            // saved (its front ends the wait).
            std::weak_ptr<void> weak = hold;
            hold.reset();
            const bool fired = co_await SaveDelay{this, {}};
            if (!fired || stop.stop_requested())
                co_return;
            // Held again for the save itself, which suspends; if the session is already gone,
            // nothing is written.
            hold = weak.lock();
            if (hold)
                co_await saveNow();
        },
        "dedup cache save");
}

// A null `error` means the save succeeded. Needs `m_store`, which `saveNow` has checked before it
// calls.
void DedupCacheFront::noteSaveResult(const std::exception* error)
{
    // Told on the session's board; without one the error is only kept.
    storage::StoreProblems* board = m_store->environment().problems;
    const QString file = m_store->local()->fileURL();
    if (!error) {
        // The board hears of a success only when it follows a failure; the exchange clears the
        // kept error in the same step.
        if (std::exchange(m_saveError, std::nullopt) && board)
            board->resolve(file, storage::StoreProblems::Kind::saveFailed);
        return;
    }
    m_saveError = QString::fromLocal8Bit(error->what());
    if (!board)
        return;
    storage::StoreProblems::Problem problem;
    problem.kind = storage::StoreProblems::Kind::saveFailed;
    problem.file = file;
    problem.title = QStringLiteral("Couldn\u2019t save the scan results");
    problem.message = QStringLiteral("The scan results could not be saved to %1 (%2). They are kept while "
                                     "Pelloquintar runs and saved again with the next change.")
                          .arg(file, *m_saveError);
    board->report(std::move(problem));
}

// Doesn't pass a store failure on to its caller: the error is kept and told, and the envelope
// stays in memory for the next save.
platform::KeptTask<> DedupCacheFront::saveNow()
{
    if (!m_store || !m_envelope)
        co_return;
    if (!m_loaded) {
        // The file may hold groups this envelope lacks: read them in first
        // rather than write over them.
        co_await loadIfNeeded(false);
        if (!m_envelope)
            co_return;
    }
    storage::DedupCacheEnvelope& envelope = *m_envelope;
    envelope.sourceId = m_sourceId.toStdString();
    envelope.kitPeg = std::string(storage::DedupCacheEnvelope::currentKitPeg);
    envelope.analysisVersion = storage::DedupCacheEnvelope::currentAnalysisVersion;
    envelope.schemaVersion = storage::DedupCacheEnvelope::currentSchemaVersion;
    envelope.updatedAt = kit::Date{m_clock.wallSecondsSince1970()};
    // The store gets a copy, since groups may be recorded while the write is suspended. Those
    // change `m_envelope` and schedule a save of their own.
    storage::DedupCacheEnvelope stamped = envelope;
    try {
        // The dual store writes the local copy and only then schedules the
        // cloud copy.
        co_await m_store->save(std::move(stamped));
    } catch (const std::exception& e) {
        qInfo("dedup cache not saved: %s", e.what());
        noteSaveResult(&e);
        co_return;
    }
    noteSaveResult(nullptr);
}

QCoro::Task<> DedupCacheFront::saveNowInsteadOfLater()
{
    // The delay isn't ended here: when its timer runs out, the cancelled save sees the stop
    // request and returns without a second write.
    if (m_saveTask)
        m_saveTask->cancel();
    co_await saveNow();
}

} // namespace pq::session
