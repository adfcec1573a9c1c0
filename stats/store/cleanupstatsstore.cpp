/*
 * Holds the cleanup statistics in memory, publishes them with their snapshot and gets changes into
 * the files. A change is a function of the envelope: it is applied at once and, until a first load
 * has succeeded, also kept to be applied again to what that load brings. New commits go into a
 * journal first; a successful save prunes it, and a finished load replays what the envelope lacks.
 * Event ids made from the photos let these repeats count once. File tasks are counted so that
 * flush can wait for them, and a failed write starts a retry timer.
 */
#include "stats/store/cleanupstatsstore.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <nlohmann/json.hpp>

#include "storage/stores/storeproblems.h"
#include "platform/core/atomicfile.h"
#include "platform/core/mainthread.h"
#include "platform/core/boundedjson.h"
#include "stats/cleanupstatscodec.h"
#include "stats/cleanupstatssalvage.h"
#include "stats/statsaggregation.h"
#include "stats/statscalendar.h"
#include "stats/store/dualcleanupstatsstore.h"
#include "stats/store/filecleanupstatsstore.h"
#include "stats/upload/cleanupstatsclient.h"

namespace pq::stats {

namespace {

// Gives the constructor figures to show before the backend's load has finished. A file that is too
// large, does not decode or has another schema version simply counts as absent; reporting is left
// to the load.
std::optional<CleanupStatsEnvelope> readLocalFile(const QString& path)
{
    if (path.isEmpty() || QFileInfo(path).size() > FileCleanupStatsStore::maximumFileBytes)
        return std::nullopt;
    const platform::FileReadResult read = platform::readFile(path);
    if (!read.isOk())
        return std::nullopt;
    auto envelope = decodeCleanupStatsEnvelope(
        std::string_view(read.data.constData(), static_cast<std::size_t>(read.data.size())));
    if (!envelope || envelope->schemaVersion != CleanupStatsEnvelope::currentSchemaVersion)
        return std::nullopt;
    return envelope;
}

// The journal of commit statistics: the events of the commits whose
// statistics are not known to be in the statistics file yet, each with the
// photos it counts, kept in the folder of the decisions ("Cache"), so that a
// commit whose statistics could not be saved (a read-only application
// folder, a full disk, a process that ended) is counted by a later run,
// once: its event id is made again from its photos in the statistics it
// joins, as a settlement of the same photos makes it.
using JournalEntry = CleanupStatsJournalEntry;

// A journal is a few commits waiting; one beyond this is damaged (still
// read, up to what any store file may be).
constexpr qint64 kJournalSizeLimit = 16 * 1024 * 1024;

// The journal lies beside the statistics file: "data/stats.json" gives
// "data/Cache/commit-statistics.json". Without a file path there is no journal, and the methods
// that use it return early.
QString journalPathFor(const QString& localFilePath)
{
    if (localFilePath.isEmpty())
        return QString();
    return QFileInfo(localFilePath).dir().filePath(QStringLiteral("Cache/commit-statistics.json"));
}

// All or nothing: one uri that is not a string refuses the entry, because the event's id is made
// from the complete list of its photos. The event goes back to text so that decodeCleanupEvent can
// read it.
std::optional<JournalEntry> decodeJournalEntry(std::string_view text)
{
    const nlohmann::json item = platform::parseBoundedJson(text);
    if (!item.is_object() || !item.contains("event") || !item.contains("uris") || !item["uris"].is_array())
        return std::nullopt;
    std::optional<CleanupEvent> event = decodeCleanupEvent(item["event"].dump());
    if (!event)
        return std::nullopt;
    JournalEntry entry{std::move(*event), {}};
    for (const nlohmann::json& uri : item["uris"]) {
        if (!uri.is_string())
            return std::nullopt;
        entry.uris.push_back(uri.get<std::string>());
    }
    return entry;
}

// The entries that stand whole in the journal's text, and what is wrong
// with it (empty: nothing).
struct JournalText {
    std::vector<JournalEntry> entries;
    // Holds the first problem found; later ones do not replace it. Entries may be present even
    // when this is set.
    QString damage;
};

// The parse of the whole text only tells what is wrong; the entries come from wholeArrayValues
// either way. A journal of three commits cut inside the third gives the damage "not valid JSON"
// and two entries.
JournalText parseJournal(std::string_view text, qint64 size)
{
    JournalText read;
    bool tooDeep = false;
    const nlohmann::json whole = platform::parseBoundedJson(text, &tooDeep);
    if (tooDeep)
        read.damage = QString::fromLatin1(platform::jsonTooDeepMessage());
    else if (whole.is_discarded())
        read.damage = QStringLiteral("not valid JSON");
    const auto values = wholeArrayValues(text, "commits");
    if (!values) {
        if (read.damage.isEmpty())
            read.damage = QStringLiteral("not a journal of commit statistics");
        return read;
    }
    for (const std::string_view value : *values) {
        if (std::optional<JournalEntry> entry = decodeJournalEntry(value))
            read.entries.push_back(std::move(*entry));
        else if (read.damage.isEmpty())
            read.damage = QStringLiteral("a commit in it could not be read");
    }
    // Size is judged last, so an oversized journal has had its entries read by now. The mark makes
    // readJournal start a fresh file with them.
    if (read.damage.isEmpty() && size > kJournalSizeLimit)
        read.damage = QStringLiteral("larger than %1 MB").arg(kJournalSizeLimit / (1024 * 1024));
    return read;
}

// Writes the entries as the journal through `ops` (removes it when there
// are none); whether that worked.
bool writeJournal(const QString& path, const std::vector<JournalEntry>& entries, platform::FileOps& ops)
{
    if (path.isEmpty())
        return false;
    // An absent file stands for an empty journal, so having nothing to remove is a success.
    if (entries.empty())
        return !QFileInfo::exists(path) || ops.unlink(QFile::encodeName(path).constData()) == 0;
    nlohmann::json commits = nlohmann::json::array();
    for (const JournalEntry& entry : entries) {
        nlohmann::json event = nlohmann::json::parse(encodeCleanupEvent(entry.event), nullptr, false);
        if (event.is_discarded())
            continue;
        commits.push_back({{"event", std::move(event)}, {"uris", entry.uris}});
    }
    const std::string text = nlohmann::json{{"version", 1}, {"commits", std::move(commits)}}.dump();
    // Failures become false instead of leaving the function, which lets the callers keep the
    // entries in memory and try again.
    try {
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        platform::writeFileAtomically(path, QByteArrayView(text.data(), qsizetype(text.size())), ops);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool holdsEntry(const std::vector<JournalEntry>& entries, const std::string& eventId)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&](const JournalEntry& known) { return known.event.eventId == eventId; });
}

// Whether the event is among the envelope's, or folded into a roll-up.
bool hasEvent(const CleanupStatsEnvelope& envelope, const std::string& eventId)
{
    return std::any_of(envelope.events.begin(), envelope.events.end(), [&](const CleanupEvent& event) {
        // The binary search needs the folded ids of an event in sorted order.
        return event.eventId == eventId
            || std::binary_search(event.foldedEventIds.begin(), event.foldedEventIds.end(), eventId);
    });
}

// The same photos sent away the same way make the same event, whoever
// records it: a commit, or the settlement of one that was cut short. A
// name-based UUID in this user's statistics (its contributor id), so the
// id tells nothing of the photos.
std::vector<std::string> urisOfKind(const std::vector<CleanupContribution>& contributions, CleanupSourceKind kind)
{
    std::vector<std::string> uris;
    for (const CleanupContribution& contribution : contributions) {
        if (contribution.sourceKind == kind)
            uris.push_back(contribution.uri);
    }
    return uris;
}

// Sorting and removing duplicates make the id independent of how the photos were listed: {b, a, b}
// and {a, b} give the same one. The contributor id forms the namespace, so the same photos get
// another id in other statistics. The enum numbers, the separators and the upper-case form all go
// into the result; changing one of them would give commits already recorded a new id and count
// them a second time.
std::string commitEventId(const std::string& contributorId, CleanupSourceKind kind, CleanupDisposition disposition,
                          std::vector<std::string> uris)
{
    std::sort(uris.begin(), uris.end());
    uris.erase(std::unique(uris.begin(), uris.end()), uris.end());
    QByteArray name = QByteArray::number(static_cast<int>(kind)) + '\n'
                      + QByteArray::number(static_cast<int>(disposition)) + '\n';
    for (const std::string& uri : uris)
        name += QByteArray::fromStdString(uri) + '\n';
    const QUuid space = QUuid::createUuidV5(QUuid(), QByteArray::fromStdString(contributorId));
    return QUuid::createUuidV5(space, name).toString(QUuid::WithoutBraces).toUpper().toStdString();
}

void sortUnique(std::vector<std::string>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// Lets go those waiting, once each. A waiter holds a future rather than a
// signal's queued call, which could outlive it when two came before it
// resumed.
void releaseAll(std::vector<std::shared_ptr<QPromise<void>>>& waiters)
{
    // The list is emptied before the first waiter is released, so one that waits again at once
    // joins a new list and not the one being walked.
    for (const auto& waiter : std::exchange(waiters, {}))
        waiter->finish();
}

// Returns once after the next releaseAll on the list and promises nothing about the state then:
// callers test their condition again in a loop.
QCoro::Task<> waitOn(std::vector<std::shared_ptr<QPromise<void>>>& waiters)
{
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    QFuture<void> released = waiter->future();
    waiters.push_back(std::move(waiter));
    co_await released;
}

QCoro::Task<> tracked(QCoro::Task<> task, int* counter)
{
    co_await std::move(task);
    --*counter;
}

// Waiters are released only when no file task is left. A task that starts another, as a load does
// when it saves or replays the journal, has raised the count before its own share is taken off, so
// flush does not wake between the two.
QCoro::Task<> trackedFiles(QCoro::Task<> task, int* counter, int* files,
                           std::vector<std::shared_ptr<QPromise<void>>>* waiters)
{
    co_await std::move(task);
    --*counter;
    --*files;
    if (*files == 0)
        releaseAll(*waiters);
}

} // namespace

CleanupStatsStore::CleanupStatsStore(const QString& localFilePath, std::unique_ptr<CleanupStatsBackend> backend,
                                     CleanupSharingService& sharing, platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_sharing(sharing)
    , m_clock(clock)
    , m_localFilePath(localFilePath)
    , m_journalPath(journalPathFor(localFilePath))
{
    // Without a usable file the run begins with fresh statistics; the load started below can still
    // replace them.
    m_envelope = readLocalFile(localFilePath).value_or(CleanupStatsEnvelope::fresh(now()));
    m_snapshot = makeStatsSnapshot(m_envelope, StatsCalendar::current(), topLimit);
    if (m_backend) {
        // Set before the task is started, since a coroutine task runs at once up to its first
        // suspension and changes must be queued from here on.
        m_initialLoadRunning = true;
        runFiles(initialLoad());
    }
}

CleanupStatsStore::~CleanupStatsStore() = default;

kit::Date CleanupStatsStore::now() const
{
    return kit::Date{m_clock.wallSecondsSince1970()};
}

void CleanupStatsStore::run(QCoro::Task<> task)
{
    ++m_tasksRunning;
    platform::spawn(tracked(std::move(task), &m_tasksRunning), "cleanup statistics");
}

void CleanupStatsStore::runFiles(QCoro::Task<> task)
{
    // Counted before the task is spawned, because it may come to its end within the spawn call and
    // takes the count down itself.
    ++m_tasksRunning;
    ++m_fileTasks;
    platform::spawn(trackedFiles(std::move(task), &m_tasksRunning, &m_fileTasks, &m_fileWaiters),
                    "cleanup statistics files");
}

void CleanupStatsStore::setProblemBoard(storage::StoreProblems* board)
{
    m_problems = board;
    // Problems that came up before a board was set have been collected in m_unwatched. They are
    // handed over once and the collection is dropped.
    if (!board || !m_unwatched)
        return;
    for (const storage::StoreProblems::Problem& problem : m_unwatched->problems())
        board->report(problem);
    m_unwatched.reset();
}

storage::StoreProblems& CleanupStatsStore::problems() const
{
    if (m_problems)
        return *m_problems;
    // Made on first need, so that a problem found before setProblemBoard is kept instead of lost.
    if (!m_unwatched)
        m_unwatched = std::make_unique<storage::StoreProblems>();
    return *m_unwatched;
}

void CleanupStatsStore::reportSetAside()
{
    // Taking empties the backend's list, so a copy set aside is reported once, whichever task gets
    // here first.
    for (const CleanupStatsSetAside& aside : m_backend->takeSetAside()) {
        storage::StoreProblems::Problem problem;
        problem.kind = storage::StoreProblems::Kind::setAside;
        problem.file = aside.file;
        problem.title = QStringLiteral("Your cleanup statistics were damaged");
        problem.message = aside.salvaged
                              ? QStringLiteral("The cleanup statistics in %1 were damaged (%2); what could be read "
                                               "of them is kept with this machine\u2019s, and the damaged file is "
                                               "kept as %3.")
                                    .arg(aside.file, aside.reason, aside.asidePath)
                              : QStringLiteral("The cleanup statistics in %1 were damaged (%2) and start afresh; the "
                                               "damaged file is kept as %3.")
                                    .arg(aside.file, aside.reason, aside.asidePath);
        problems().report(std::move(problem));
    }
}

// No error means the save succeeded. The problem on the board is resolved only if an earlier save
// had failed; a failure replaces the remembered error and arranges the next attempt.
void CleanupStatsStore::noteSaveResult(const std::optional<QString>& error)
{
    if (!error) {
        if (std::exchange(m_saveError, std::nullopt))
            problems().resolve(m_localFilePath, storage::StoreProblems::Kind::saveFailed);
        return;
    }
    m_saveError = error;
    scheduleRetry();
    storage::StoreProblems::Problem problem;
    problem.kind = storage::StoreProblems::Kind::saveFailed;
    problem.file = m_localFilePath;
    problem.title = QStringLiteral("Couldn\u2019t save your cleanup statistics");
    // The text speaks of the next start only when the last journal write succeeded; otherwise the
    // figures last no longer than the process.
    problem.message = m_journalled
                          ? QStringLiteral("Your cleanup statistics could not be saved to %1 (%2). The commits they "
                                           "count are kept in %3 and saved as soon as that works again, or at the "
                                           "next start.")
                                .arg(m_localFilePath, *error, m_journalPath)
                          : QStringLiteral("Your cleanup statistics could not be saved to %1 (%2). They are kept "
                                           "while Pelloquintar runs and saved as soon as that works again.")
                                .arg(m_localFilePath, *error);
    problems().report(std::move(problem));
}

void CleanupStatsStore::scheduleRetry()
{
    if (!m_retryTimer) {
        m_retryTimer = m_clock.createTimer();
        m_retryTimer->setSingleShot(true);
        connect(m_retryTimer.get(), &platform::ClockTimer::timeout, this, &CleanupStatsStore::retryWrites);
    }
    // A timer already running is left alone: restarting it at each failure would let frequent
    // changes push the retry off again and again.
    if (!m_retryTimer->isActive())
        m_retryTimer->start(retryInterval);
}

void CleanupStatsStore::retryWrites()
{
    if (!m_backend)
        return;
    // A file that could not be read is read again and not written. A save also waits while the
    // first load is open, since its result may still replace the envelope.
    if (m_localUnreadable)
        retryLoad();
    else if (m_saveError && !m_initialLoadRunning)
        runFiles(persist(m_envelope));
    // Called with no new events, this only tries again to write the entries still held in memory.
    if (!m_unjournalled.empty())
        journalEvents({}, {});
}

QCoro::Task<> CleanupStatsStore::persist(CleanupStatsEnvelope envelope)
{
    // Called at once, so the save is queued at the files in call order.
    const platform::LatestRequest::Ticket sinceReset = m_sinceReset.current();
    // Kept because the envelope itself is moved into the save. The journal must be pruned by what
    // was written, and m_envelope may have gained events in the meantime that are in no file yet.
    const CleanupStatsEnvelope saved = envelope;
    auto saving = m_backend->save(std::move(envelope));
    // Carried out of the handler, since a coroutine cannot suspend inside a catch block and the
    // result has to be handled on the main thread.
    std::optional<QString> error;
    try {
        co_await std::move(saving);
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    co_await platform::resumeOnMainThread();
    // A save started before a reset says nothing about the statistics after it, so it leaves the
    // journal alone.
    if (!error && sinceReset)
        pruneJournal(saved);
    reportSetAside();
    noteSaveResult(error);
}

// An empty list means that there is no journal or nothing in it; no value means that its content
// is unknown and the caller must not write over it. Reading can change the disk: a damaged journal
// is moved aside, reported and replaced by one with the entries that could be read.
std::optional<std::vector<JournalEntry>> CleanupStatsStore::readJournal()
{
    if (m_journalPath.isEmpty() || !QFileInfo::exists(m_journalPath))
        return std::vector<JournalEntry>{};
    const platform::FileReadResult read = platform::readFile(m_journalPath);
    JournalText text;
    if (read.isOk()) {
        text = parseJournal(std::string_view(read.data.constData(), std::size_t(read.data.size())),
                            read.data.size());
    } else if (read.isMissing()) {
        return std::vector<JournalEntry>{};
    } else if (QFileInfo(m_journalPath).isFile() && QFileInfo(m_journalPath).size() > platform::kMaximumReadSize) {
        // Too large to read at all: kept aside unread.
        text.damage = QStringLiteral("too large to read");
    } else {
        // There and not read: what it holds is unknown, nothing is written
        // over it.
        return std::nullopt;
    }
    if (text.damage.isEmpty())
        return std::move(text.entries);
    // Never removed: kept aside under a name of its own, and what stood
    // whole in it goes on in a fresh journal.
    const QString aside = platform::setAsideDamagedFile(m_journalPath);
    // The damaged file is still in place, so it is treated as unknown and stays protected from
    // writing.
    if (aside.isEmpty())
        return std::nullopt;
    storage::StoreProblems::Problem problem;
    problem.kind = storage::StoreProblems::Kind::setAside;
    problem.file = m_journalPath;
    problem.title = QStringLiteral("Your cleanup statistics were damaged");
    problem.message = QStringLiteral("The journal of commit statistics %1 was damaged (%2). %3 of the commits it "
                                     "held could be read and are kept; the damaged file is kept as %4.")
                          .arg(m_journalPath, text.damage)
                          .arg(text.entries.size())
                          .arg(aside);
    problems().report(std::move(problem));
    // Copied, not moved, because the entries are also returned. Callers that join both lists
    // compare ids with holdsEntry, so an entry in both is taken once.
    if (!writeJournal(m_journalPath, text.entries, *m_journalOps))
        m_unjournalled.insert(m_unjournalled.end(), text.entries.begin(), text.entries.end());
    return std::move(text.entries);
}

void CleanupStatsStore::journalEvents(const std::vector<CleanupEvent>& events,
                                      const std::vector<std::vector<std::string>>& uris)
{
    if (!m_backend || m_journalPath.isEmpty())
        return;
    // uris[i] belongs to events[i], so both lists must be of the same length. Entries go to memory
    // first and leave it only after the journal has been written.
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (!holdsEntry(m_unjournalled, events[i].eventId))
            m_unjournalled.push_back({events[i], uris[i]});
    }
    // Read before m_unjournalled is walked, because readJournal may itself add entries to it.
    std::optional<std::vector<JournalEntry>> journal = readJournal();
    if (journal) {
        for (const JournalEntry& entry : m_unjournalled) {
            if (!holdsEntry(*journal, entry.event.eventId))
                journal->push_back(entry);
        }
    }
    // Kept in memory until written: tried again with the next save.
    if (journal && writeJournal(m_journalPath, *journal, *m_journalOps)) {
        m_unjournalled.clear();
        m_journalled = true;
        return;
    }
    m_journalled = false;
    scheduleRetry();
}

void CleanupStatsStore::pruneJournal(const CleanupStatsEnvelope& saved)
{
    // An entry is done when the saved envelope has its event under the recorded id, or under the
    // id its photos give with that envelope's contributor id. The second test matters where the
    // envelope was replaced by one with another contributor id after the entry was written.
    const auto known = [&](const JournalEntry& entry) {
        return hasEvent(saved, entry.event.eventId)
            || hasEvent(saved, commitEventId(saved.contributorId, entry.event.sourceKind, entry.event.disposition,
                                             entry.uris));
    };
    std::erase_if(m_unjournalled, known);
    if (m_journalPath.isEmpty() || !QFileInfo::exists(m_journalPath))
        return;
    std::optional<std::vector<JournalEntry>> journal = readJournal();
    if (!journal)
        return;
    // Rewritten only if something went; a journal left without entries is removed from the disk.
    if (std::erase_if(*journal, known) > 0 || journal->empty())
        writeJournal(m_journalPath, *journal, *m_journalOps);
}

// Adds the journal's commits that the envelope lacks. It runs after a load has settled the
// envelope, because the contributor id used for the event ids comes from there.
void CleanupStatsStore::replayJournal()
{
    if (!m_backend || m_journalPath.isEmpty() || (!QFileInfo::exists(m_journalPath) && m_unjournalled.empty()))
        return;
    // If the journal cannot be read, the entries held in memory are still replayed.
    std::vector<JournalEntry> entries = readJournal().value_or(std::vector<JournalEntry>{});
    for (const JournalEntry& entry : m_unjournalled) {
        if (!holdsEntry(entries, entry.event.eventId))
            entries.push_back(entry);
    }
    std::vector<CleanupEvent> missing;
    for (JournalEntry& entry : entries) {
        // Counted already under the id it was made with, or under its id in
        // these statistics (the same photos counted by a settlement are the
        // same event).
        if (hasEvent(m_envelope, entry.event.eventId))
            continue;
        entry.event.eventId =
            commitEventId(m_envelope.contributorId, entry.event.sourceKind, entry.event.disposition, entry.uris);
        if (!hasEvent(m_envelope, entry.event.eventId))
            missing.push_back(std::move(entry.event));
    }
    // The envelope has the events of all entries, so nothing is added and the journal is pruned
    // against it.
    if (missing.empty()) {
        pruneJournal(m_envelope);
        return;
    }
    const kit::Date at = now();
    change([missing, at](const CleanupStatsEnvelope& current) {
        CleanupStatsEnvelope next = current;
        for (const CleanupEvent& event : missing) {
            // Tested against `next`, which grows in this loop: two entries that lead to the same
            // id add one event.
            if (hasEvent(next, event.eventId))
                continue;
            next.events.push_back(event);
            if (next.shareOptIn && isRemoval(event.disposition))
                next.pendingShareEventIds.push_back(event.eventId);
        }
        next.events = compactEvents(next.events, at, StatsCalendar::current());
        next.updatedAt = at;
        sortUnique(next.pendingShareEventIds);
        return next;
    });
}

void CleanupStatsStore::retryLoad()
{
    // m_loadRunning means that a read is under way right now, while m_initialLoadRunning stays set
    // until a read has succeeded. Testing the first keeps two loads from overlapping and still
    // allows another attempt after a failure.
    if (!m_loadRunning)
        runFiles(initialLoad());
}

QCoro::Task<> CleanupStatsStore::flush()
{
    // Starts what is waiting for its retry and then waits until no file task is left. The count is
    // tested again after each wake, as new tasks may have begun. Returning does not mean that the
    // saves succeeded; a failure is noted and left to the timer.
    retryWrites();
    while (m_fileTasks > 0) {
        auto waiting = waitOn(m_fileWaiters);
        co_await std::move(waiting);
    }
}

// A slot connected directly to envelopeChanged sees the new envelope beside the previous snapshot;
// the matching snapshot comes with snapshotChanged.
void CleanupStatsStore::publish(CleanupStatsEnvelope envelope)
{
    m_envelope = std::move(envelope);
    Q_EMIT envelopeChanged();
    m_snapshot = makeStatsSnapshot(m_envelope, StatsCalendar::current(), topLimit);
    Q_EMIT snapshotChanged();
}

void CleanupStatsStore::applyEnvelope(CleanupStatsEnvelope envelope)
{
    publish(std::move(envelope));
    // Started at once: the saves queue at the files in the order of the
    // changes. Nothing is written over a file that could not be read: it is
    // read again instead, and the change waits to be applied on top of it.
    if (m_backend) {
        if (m_localUnreadable) {
            // Remembers that memory is ahead of the file. If the file later turns out to hold no
            // usable copy, initialLoad saves the envelope because of this.
            m_savesHeld = true;
            retryLoad();
        } else {
            runFiles(persist(m_envelope));
        }
    }
    if (m_envelope.shareOptIn && !m_envelope.pendingShareEventIds.empty())
        run(refreshSharing());
}

// The function may run twice, now on the envelope in memory and later on the loaded one. It must
// therefore work from its argument and its own captured values, and must cope with an envelope
// that already has what it adds.
void CleanupStatsStore::change(Change change)
{
    CleanupStatsEnvelope next = change(m_envelope);
    // Queued before the envelope is applied, because applying may start the load that will go
    // through this list.
    if (m_initialLoadRunning)
        m_changesDuringLoad.push_back(std::move(change));
    applyEnvelope(std::move(next));
}

// Makes at most one event per source from the contributions whose photos were really committed. A
// source without a disposition is not counted. New events go to the journal, then into the
// envelope, and finally into the impact shown for this commit; a commit recorded before leaves all
// three as they are.
void CleanupStatsStore::recordCommit(const std::vector<CleanupContribution>& contributions,
                                     const std::set<std::string>& committedURIs,
                                     std::optional<CleanupDisposition> photosDisposition,
                                     std::optional<CleanupDisposition> folderDisposition, kit::Date at)
{
    platform::checkMainThread("CleanupStatsStore::recordCommit");
    std::vector<CleanupContribution> kept;
    for (const CleanupContribution& contribution : contributions) {
        if (committedURIs.contains(contribution.uri))
            kept.push_back(contribution);
    }
    if (kept.empty())
        return;
    std::vector<CleanupEvent> newEvents;
    const auto add = [&](CleanupSourceKind kind, CleanupDisposition disposition) {
        auto event = makeCleanupEvent(kept, kind, disposition, at);
        if (!event)
            return;
        // Replaces the id the event was made with by the one derived from its photos, on which
        // recognising a repeated commit depends.
        event->eventId = commitEventId(m_envelope.contributorId, kind, disposition, urisOfKind(kept, kind));
        // Recorded already (a commit cut short after its count was written,
        // settled now): counted once.
        if (!hasEvent(m_envelope, event->eventId))
            newEvents.push_back(std::move(*event));
    };
    if (photosDisposition)
        add(CleanupSourceKind::applePhotos, *photosDisposition);
    if (folderDisposition)
        add(CleanupSourceKind::localFolders, *folderDisposition);
    if (newEvents.empty())
        return;
    // In the journal before the decisions of the commit are closed.
    std::vector<std::vector<std::string>> eventUris;
    for (const CleanupEvent& event : newEvents)
        eventUris.push_back(urisOfKind(kept, event.sourceKind));
    // The journal comes before the change: if the run ends between the two, replayJournal adds the
    // commit at a later start, and the derived id keeps it from counting twice.
    journalEvents(newEvents, eventUris);

    // The events are captured by value, since this may run again long after recordCommit has
    // returned.
    change([newEvents, at](const CleanupStatsEnvelope& current) {
        CleanupStatsEnvelope next = current;
        for (const CleanupEvent& event : newEvents) {
            // Tested again although newEvents was filtered: on the second run the envelope is the
            // loaded one, which may already have the event.
            if (!hasEvent(next, event.eventId))
                next.events.push_back(event);
        }
        next.events = compactEvents(next.events, at, StatsCalendar::current());
        next.updatedAt = at;
        if (next.shareOptIn) {
            for (const CleanupEvent& event : newEvents) {
                if (isRemoval(event.disposition))
                    next.pendingShareEventIds.push_back(event.eventId);
            }
            sortUnique(next.pendingShareEventIds);
        }
        return next;
    });

    // Removals take precedence over sorting. With 5 photos trashed and 3 files relocated, the
    // impact is 5 and speaks of trashing. With two removals of 5 and 3 it is 8, under the
    // disposition of the photo library's event, which was added first. For sorted events alone no
    // bytes are added up.
    CleanupImpact impact;
    const auto firstRemoval = std::find_if(newEvents.begin(), newEvents.end(),
                                           [](const CleanupEvent& event) { return isRemoval(event.disposition); });
    if (firstRemoval != newEvents.end()) {
        impact.disposition = firstRemoval->disposition;
        for (const CleanupEvent& event : newEvents) {
            if (!isRemoval(event.disposition))
                continue;
            impact.count += event.count;
            impact.bytes += event.bytes;
            impact.unknownByteCount += event.unknownByteCount;
        }
    } else {
        impact.disposition = newEvents.front().disposition;
        for (const CleanupEvent& event : newEvents)
            impact.count += event.count;
    }
    m_lastImpact = impact;
    Q_EMIT lastImpactChanged();
}

void CleanupStatsStore::setShareOptIn(bool shareOptIn, kit::Date at)
{
    platform::checkMainThread("CleanupStatsStore::setShareOptIn");
    if (shareOptIn == m_envelope.shareOptIn)
        return;
    change([shareOptIn, at](const CleanupStatsEnvelope& current) {
        CleanupStatsEnvelope next = current;
        // A loaded envelope may already have this choice; its own time of choosing is then kept.
        if (next.shareOptIn == shareOptIn)
            return next;
        next.shareOptIn = shareOptIn;
        next.shareOptInUpdatedAt = at;
        next.updatedAt = at;
        if (!shareOptIn) {
            // Opting out forgets what was waiting. Opting in again queues the removal events of
            // the whole list, roll-ups included; those accepted earlier in this run are taken out
            // by withoutSentIds before an upload.
            next.pendingShareEventIds.clear();
        } else {
            for (const CleanupEvent& event : next.events) {
                if (isRemoval(event.disposition))
                    next.pendingShareEventIds.push_back(event.eventId);
            }
            sortUnique(next.pendingShareEventIds);
        }
        return next;
    });
}

void CleanupStatsStore::markShared(const std::vector<std::string>& eventIds, kit::Date at)
{
    if (eventIds.empty())
        return;
    const std::set<std::string> shared(eventIds.begin(), eventIds.end());
    // Goes through change, so that the marks also reach an envelope that is loaded later.
    change([shared, at](const CleanupStatsEnvelope& current) {
        CleanupStatsEnvelope next = current;
        std::erase_if(next.pendingShareEventIds, [&](const std::string& id) { return shared.contains(id); });
        next.updatedAt = at;
        return next;
    });
}

// The tickets are dropped first, so that saves and sharing passes already under way do not prune
// the journal or publish a summary after the reset. The change passed at the end ignores its
// argument: applied again after a load it discards the loaded statistics, while changes queued
// after it still count.
void CleanupStatsStore::resetStatistics(kit::Date at)
{
    platform::checkMainThread("CleanupStatsStore::resetStatistics");
    m_sinceReset.drop();
    m_lastImpact.reset();
    Q_EMIT lastImpactChanged();
    m_communitySummary.reset();
    Q_EMIT communitySummaryChanged();
    // Commits the journal still holds belong to the statistics reset now.
    m_unjournalled.clear();
    // The journal is removed only when readJournal could tell what it holds; a damaged one has
    // been set aside by that call before.
    if (m_backend && readJournal())
        writeJournal(m_journalPath, {}, *m_journalOps);
    // The stamped fresh envelope replaces both copies (no deletion): only a
    // stored stamp keeps an older copy elsewhere from coming back.
    change([at](const CleanupStatsEnvelope&) { return CleanupStatsEnvelope::afterReset(at); });
}

// Removes the ids the service has accepted in this run and tells whether there were any. An
// envelope read from a file may still list them as pending, and they would be sent again.
bool CleanupStatsStore::withoutSentIds(CleanupStatsEnvelope& envelope) const
{
    return std::erase_if(envelope.pendingShareEventIds,
                         [this](const std::string& id) { return m_sentEventIds.contains(id); })
        > 0;
}

// Ends in one of three ways. An unreadable file leaves the load open, so changes go on being
// queued; no usable copy leaves the envelope in memory in force; a loaded envelope goes to
// finishInitialLoad, which puts the queued changes on top of it.
QCoro::Task<> CleanupStatsStore::initialLoad()
{
    m_loadRunning = true;
    auto loading = m_backend->load();
    std::optional<CleanupStatsEnvelope> loaded;
    std::optional<CleanupStatsUnreadableError> unreadable;
    try {
        loaded = co_await std::move(loading);
    } catch (const CleanupStatsUnreadableError& error) {
        // Copied so that the error can be handled after the switch to the main thread, outside the
        // handler.
        unreadable = error;
    }
    co_await platform::resumeOnMainThread();
    m_loadRunning = false;
    reportSetAside();
    if (unreadable) {
        // Still loading: the changes wait to be applied on top of the file.
        m_localUnreadable = true;
        storage::StoreProblems::Problem problem;
        problem.kind = storage::StoreProblems::Kind::unreadable;
        problem.file = unreadable->path();
        problem.title = QStringLiteral("Couldn\u2019t read your cleanup statistics");
        problem.message = QStringLiteral("Your cleanup statistics could not be read from %1 (%2). Nothing is saved "
                                         "over that file until it can be read; until then the statistics of this run "
                                         "are kept in memory.")
                              .arg(unreadable->path(), unreadable->detail());
        problems().report(std::move(problem));
        co_return;
    }
    // The first load that gets through after a failure takes the problem off the board, even when
    // it brings no envelope.
    if (std::exchange(m_localUnreadable, false))
        problems().resolve(m_localFilePath, storage::StoreProblems::Kind::unreadable);
    // There is nothing to merge with. The queued changes are already part of m_envelope, so the
    // list is dropped.
    if (!loaded) {
        m_initialLoadRunning = false;
        m_changesDuringLoad.clear();
        // Changes held back while the file could not be read are saved now.
        if (std::exchange(m_savesHeld, false))
            runFiles(persist(m_envelope));
        replayJournal();
        co_return;
    }
    // No separate save is needed for what was held back: those changes are in the queue, and
    // finishInitialLoad saves when it is not empty.
    m_savesHeld = false;
    finishInitialLoad(std::move(*loaded));
}

void CleanupStatsStore::finishInitialLoad(CleanupStatsEnvelope loaded)
{
    m_initialLoadRunning = false;
    const bool changedMeanwhile = !m_changesDuringLoad.empty();
    // Applied in the order they were made. With 10 events in the file and one commit recorded
    // during the load the result has 11, or 10 if the file had that commit already.
    for (const Change& change : m_changesDuringLoad)
        loaded = change(loaded);
    m_changesDuringLoad.clear();
    const bool strippedSent = withoutSentIds(loaded);
    // Published directly instead of through applyEnvelope, which would save even when nothing
    // differs from the files.
    publish(std::move(loaded));
    // The dual store has written back what it merged; only what this run
    // adds on top needs saving.
    if ((changedMeanwhile || strippedSent) && m_backend)
        runFiles(persist(m_envelope));
    // Comes after publishing, as it compares the journal with m_envelope.
    replayJournal();
    if (m_envelope.shareOptIn)
        run(refreshSharing());
}

QCoro::Task<> CleanupStatsStore::refreshSharing()
{
    if (!m_envelope.shareOptIn)
        co_return;
    // One pass at a time: a later pass sees what the earlier one marked.
    while (m_sharingPassRunning) {
        auto waiting = waitOn(m_sharingWaiters);
        co_await std::move(waiting);
    }
    // The choice may have been withdrawn while this pass was waiting.
    if (!m_envelope.shareOptIn)
        co_return;
    // Nothing suspends between the loop's test and this line, so of several passes woken together
    // the first to resume takes the turn and the others wait again.
    m_sharingPassRunning = true;
    // A destructor does this so that the turn is given back at whichever co_return the pass ends,
    // and also when an exception leaves it.
    struct PassEnd {
        CleanupStatsStore* store;
        ~PassEnd()
        {
            store->m_sharingPassRunning = false;
            // The waiting pass resumes from the event loop, not inside this
            // one's end.
            releaseAll(store->m_sharingWaiters);
        }
    } passEnd{this};

    const platform::LatestRequest::Ticket sinceReset = m_sinceReset.current();
    // A copy, because m_envelope may change while the upload is under way.
    CleanupStatsEnvelope offered = m_envelope;
    withoutSentIds(offered);
    const std::vector<std::string> accepted = co_await m_sharing.uploadPendingEvents(offered);
    // Noted even if a reset came in between: the service has these events, whatever became of the
    // statistics here.
    m_sentEventIds.insert(accepted.begin(), accepted.end());
    if (!sinceReset)
        co_return;
    // If other events are still pending, this change starts a further pass, which waits until the
    // present one has ended.
    if (!accepted.empty())
        markShared(accepted, now());
    if (!m_envelope.shareOptIn)
        co_return;
    std::optional<CleanupCommunitySummary> summary = co_await m_sharing.fetchCommunitySummary();
    // The fetch suspended, so the reset and the choice are tested again; a summary that arrives
    // after either has changed is dropped.
    if (summary && sinceReset && m_envelope.shareOptIn) {
        m_communitySummary = std::move(summary);
        Q_EMIT communitySummaryChanged();
    }
}

} // namespace pq::stats
