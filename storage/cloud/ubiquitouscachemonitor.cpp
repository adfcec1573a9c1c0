/*
 * Watches the container's folders and turns bursts of file events into single comparisons of
 * snapshots. start() sets up the watcher or arms a retry; events go through requestProcessing() to
 * processResults(), which gathers a snapshot, renews the watch and compares it with the last one
 * reported. Differences that the own-write registry does not explain lead to onRemoteChange,
 * unless a recent local write holds the report back. Timers come from the injected clock, and
 * queued calls need a running event loop.
 */
#include "storage/cloud/ubiquitouscachemonitor.h"

#include <stop_token>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThread>

#include "storage/cloud/ownwriteregistry.h"
#include "storage/cloud/storagelog.h"
#include "storage/cloud/ubiquitouscontainer.h"

namespace pq::storage {

using namespace std::chrono_literals;

const QStringList UbiquitousCacheMonitor::trackedFileNames = {
    QStringLiteral("dedup-cache.json"),
    QStringLiteral("review-decisions.json"),
};

const std::array<platform::Duration, 6> UbiquitousCacheMonitor::retryDelays = {1s, 2s, 4s, 8s, 15s, 30s};

namespace {

// A container written by other machines may hold any number of folders;
// only this many source folders are watched.
constexpr int kMaxSourceFolders = 64;
constexpr auto kPollInterval = 5s;

bool isPlainFolder(const QString& path)
{
    const QFileInfo info(path);
    // isDir() follows links, so the link test is needed to keep a linked folder out.
    return info.isDir() && !info.isSymLink();
}

} // namespace

UbiquitousCacheMonitor::UbiquitousCacheMonitor(platform::Clock& clock, SyncedFolder synced, QObject* parent)
    : QObject(parent)
    , m_clock(&clock)
    , m_synced(std::move(synced))
{
}

// Defined here, where QFileSystemWatcher is complete, as the unique_ptr needs it to delete the
// watcher.
UbiquitousCacheMonitor::~UbiquitousCacheMonitor() = default;

void UbiquitousCacheMonitor::start()
{
    // A retry or a waiter may call this again; a second watcher would replace the first one and
    // its connections.
    if (m_watcher)
        return;
    const std::optional<QString> folder = m_synced.applicationFolder();
    const std::optional<QString> root = m_synced.root();
    if (!folder || !root) {
        scheduleContainerRetry();
        return;
    }
    // Both paths and the watcher must be set before gatherAndWatch(), which reads them.
    m_containerRoot = *root;
    m_applicationFolder = *folder;
    m_watcher = std::make_unique<QFileSystemWatcher>();
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, [this] { requestProcessing(); });
    connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, this, [this] { requestProcessing(); });
    // Watched now, gathered from the event loop: nothing that changes in
    // between is missed.
    gatherAndWatch();
    logStorageInfo("Dual iCloud metadata query started");
    // Queued, so a caller can still connect to gatheringFinished after start() returns, as
    // waitForInitialGather() does.
    QMetaObject::invokeMethod(this, [this] { processResults(true); }, Qt::QueuedConnection);
}

void UbiquitousCacheMonitor::scheduleContainerRetry()
{
    // The waits add up to 60 s (1 + 2 + 4 + 8 + 15 + 30). Each start() without a container uses up
    // one of them, and the seventh attempt gives up.
    if (m_retryCount < static_cast<int>(retryDelays.size())) {
        const platform::Duration delay = retryDelays[static_cast<std::size_t>(m_retryCount)];
        ++m_retryCount;
        // The monitor's own timer: it goes with the monitor, and nothing is
        // left waiting for it.
        if (!m_retryTimer) {
            m_retryTimer = m_clock->createTimer();
            m_retryTimer->setSingleShot(true);
            connect(m_retryTimer.get(), &platform::ClockTimer::timeout, this, [this] {
                // If the container has turned up, the callback runs at once, before the first
                // gathering that start() has queued. If not, start() has armed this timer again
                // with the next wait.
                start();
                if (isWatching() && onRemoteChange) {
                    const auto callback = onRemoteChange;
                    callback();
                }
            });
        }
        m_retryTimer->start(delay);
        return;
    }
    // Ends the gathering without a result, so fileState() answers absent instead of still
    // gathering.
    finishGathering();
    logStorageInfo("Dual iCloud container unavailable after retries");
}

QCoro::Task<> UbiquitousCacheMonitor::waitForInitialGather(platform::Duration timeout)
{
    start();
    // Tested after start(), which may itself have ended the gathering by giving up; the signal
    // would then never come.
    if (!m_synced.root() || m_gatheringComplete)
        co_return;
    std::stop_source finished;
    const QMetaObject::Connection connection =
        connect(this, &UbiquitousCacheMonitor::gatheringFinished, this, [&finished] { finished.request_stop(); });
    // Ends at the timeout or as soon as the signal requests the stop, whichever is first.
    co_await m_clock->sleep(timeout, finished.get_token());
    // The lambda refers to `finished` in this coroutine's frame, so it must be disconnected before
    // the frame goes.
    QObject::disconnect(connection);
}

UbiquitousCacheMonitor::FileState UbiquitousCacheMonitor::fileState(const QString& name) const
{
    // A known path is given even while gathering; only a missing name depends on whether gathering
    // has finished.
    if (const auto it = m_urlsByName.constFind(name); it != m_urlsByName.cend())
        return FileState::found(*it);
    return m_gatheringComplete ? FileState::absent() : FileState::unknownStillGathering();
}

void UbiquitousCacheMonitor::noteLocalWrite()
{
    m_lastLocalWriteAt = m_clock->now();
}

void UbiquitousCacheMonitor::processResults(bool finishedGathering)
{
    if (!m_watcher)
        return;
    const Snapshot snapshot = gatherAndWatch();
    // Updated before finishGathering() and before the hold test, so whoever waits for the
    // gathering finds the files, and a hold delays only the callback.
    m_urlsByName = snapshot.urlsByName;
    if (finishedGathering)
        finishGathering();

    if (isHeld()) {
        // Looked at again when the hold ends, against what was last
        // reported, so a remote change inside the hold is not lost.
        if (!m_holdTimer) {
            m_holdTimer = m_clock->createTimer();
            m_holdTimer->setSingleShot(true);
            connect(m_holdTimer.get(), &platform::ClockTimer::timeout, this, [this] { processResults(false); });
        }
        // Waits for the rest of the hold: a write at 10 s looked at again at 11 s gives 2 s. A
        // newer write moves the end, because the next processing restarts the same timer.
        m_holdTimer->start(*m_lastLocalWriteAt + localWriteHold - m_clock->now());
        Q_EMIT resultsProcessed();
        return;
    }

    // Compared before m_reported is replaced, or no difference would ever show. The snapshot is
    // then stored even without a callback, so own writes become part of the baseline.
    const bool changed = changedSinceReported(snapshot);
    m_reported = snapshot;
    if (changed && onRemoteChange) {
        // The callback may replace itself.
        const auto callback = onRemoteChange;
        callback();
    }
    Q_EMIT resultsProcessed();
}

bool UbiquitousCacheMonitor::isHeld() const
{
    // The bound is exclusive: exactly 3 s after the write the hold is over, so the timer's run is
    // not held again.
    return m_lastLocalWriteAt && m_clock->now() - *m_lastLocalWriteAt < localWriteHold;
}

bool UbiquitousCacheMonitor::changedSinceReported(const Snapshot& snapshot) const
{
    const OwnWriteRegistry& own = m_ownWrites;
    static const std::map<QString, FileSignature> nothing;
    // Before the first report the baseline is empty, so each file found that this process did not
    // write counts as a change.
    const auto& before = m_reported ? m_reported->signatures : nothing;
    for (const auto& [path, signature] : snapshot.signatures) {
        const auto it = before.find(path);
        if ((it == before.end() || it->second != signature) && !own.contains(signature))
            return true;
    }
    // The first loop sees only files that are there now; this one finds paths that have
    // disappeared.
    for (const auto& entry : before) {
        if (!snapshot.signatures.count(entry.first))
            return true;
    }
    return false;
}

void UbiquitousCacheMonitor::finishGathering()
{
    // The signal goes out once at most, however many calls arrive.
    if (m_gatheringComplete)
        return;
    m_gatheringComplete = true;
    Q_EMIT gatheringFinished();
}

UbiquitousCacheMonitor::Snapshot UbiquitousCacheMonitor::gather() const
{
    Snapshot snapshot;
    // An empty snapshot makes files reported earlier count as disappeared.
    if (m_applicationFolder.isEmpty() || !isPlainFolder(m_applicationFolder))
        return snapshot;
    snapshot.folders << m_applicationFolder;
    const QString cache = m_applicationFolder + QStringLiteral("/Cache");
    if (isPlainFolder(cache)) {
        snapshot.folders << cache;
        const QStringList sources =
            QDir(cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
        // Taken in name order, so with 70 source folders the last six are left out.
        for (const QString& source : sources.mid(0, kMaxSourceFolders))
            snapshot.folders << cache + u'/' + source;
    }
    for (const QString& folder : std::as_const(snapshot.folders)) {
        for (const QString& name : trackedFileNames) {
            const QString path = folder + u'/' + name;
            // Links are not followed: a link counts as no file.
            if (const std::optional<FileSignature> signature = FileSignature::ofPath(path)) {
                // A later folder overwrites an earlier one: with the same name in Cache/a and
                // Cache/b, Cache/b is kept here, while `signatures` holds both.
                snapshot.urlsByName.insert(name, path);
                snapshot.signatures.emplace(path, *signature);
            }
        }
    }
    return snapshot;
}

UbiquitousCacheMonitor::Snapshot UbiquitousCacheMonitor::gatherAndWatch()
{
    Snapshot snapshot = gather();
    // Bounded: folders appearing without end are caught by the next event.
    for (int round = 0; round < 4 && updateWatch(snapshot); ++round)
        snapshot = gather();
    return snapshot;
}

bool UbiquitousCacheMonitor::updateWatch(const Snapshot& snapshot)
{
    // The root is watched too, so that an application folder created or replaced later raises an
    // event.
    QStringList wantedFolders{m_containerRoot};
    wantedFolders += snapshot.folders;
    QStringList wantedFiles;
    for (const auto& entry : snapshot.signatures)
        wantedFiles << entry.first;

    QStringList stale;
    for (const QString& path : m_watcher->directories()) {
        if (!wantedFolders.contains(path))
            stale << path;
    }
    for (const QString& path : m_watcher->files()) {
        if (!wantedFiles.contains(path))
            stale << path;
    }
    if (!stale.isEmpty())
        m_watcher->removePaths(stale);

    // The watcher is asked again rather than remembered: it drops a path that was deleted or
    // renamed away, so a file replaced under its name shows up as missing and is added anew.
    QStringList missing;
    const QStringList watchedFolders = m_watcher->directories();
    const QStringList watchedFiles = m_watcher->files();
    for (const QString& path : std::as_const(wantedFolders)) {
        if (!watchedFolders.contains(path) && QFileInfo::exists(path))
            missing << path;
    }
    // Taken before files join the list, since only a new folder can hold files not gathered yet
    // and calls for another round.
    const bool addsFolders = !missing.isEmpty();
    for (const QString& path : std::as_const(wantedFiles)) {
        if (!watchedFiles.contains(path))
            missing << path;
    }
    if (missing.isEmpty())
        return false;
    const QStringList refused = m_watcher->addPaths(missing);
    if (!refused.isEmpty() && !m_pollTimer) {
        // Out of inotify watches, or a path that vanished meanwhile: look
        // now and then instead.
        m_pollTimer = m_clock->createTimer();
        connect(m_pollTimer.get(), &platform::ClockTimer::timeout, this, [this] { requestProcessing(); });
        m_pollTimer->start(kPollInterval);
    }
    // A folder the watcher refused is missing again in the next round and gives true once more;
    // the caller's limit of four rounds ends that.
    return addsFolders;
}

void UbiquitousCacheMonitor::requestProcessing()
{
    // Many events of one burst are handled by one processing.
    if (m_processingQueued)
        return;
    m_processingQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the work, so an event arriving during processing queues another run.
            m_processingQueued = false;
            processResults(false);
        },
        Qt::QueuedConnection);
}

} // namespace pq::storage
