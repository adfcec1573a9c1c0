// Watches the mirrored files of the cloud container ("dedup-cache.json" and
// "review-decisions.json" in the container's "Pelloquintar" folder and its
// per-source cache folders) and calls one callback when another machine
// changed them. Files that this process wrote itself never count; the
// callback is also held back for 3 s after a local write, and a change seen
// during that hold is looked at again when it ends.
//
// The watch is an inotify watch of the folders (QFileSystemWatcher) plus a
// first gathering of what is there, which runs from the event loop after
// start(). A file counts as changed when it appears, disappears, or its
// inode, size or modification time differs (a sync client replacing a file
// under the same name included).
//
// Threads: a main-thread object; every member is called there.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "platform/core/clock.h"
#include "storage/cloud/ownwriteregistry.h"
#include "storage/cloud/filesignature.h"
#include "storage/cloud/syncedfolder.h"

class QFileSystemWatcher;

namespace pq::storage {

class UbiquitousCacheMonitor : public QObject {
    Q_OBJECT

public:
    struct FileState {
        enum class Kind { found, unknownStillGathering, absent };

        Kind kind = Kind::absent;
        // The file's path, for found.
        QString url;

        static FileState found(const QString& url) { return {Kind::found, url}; }
        static FileState unknownStillGathering() { return {Kind::unknownStillGathering, {}}; }
        static FileState absent() { return {Kind::absent, {}}; }

        friend bool operator==(const FileState&, const FileState&) = default;
    };

    static const QStringList trackedFileNames;
    // The callback stays quiet this long after a local write.
    static constexpr platform::Duration localWriteHold = std::chrono::seconds(3);
    // The waits before each retry of a container that is not available.
    static const std::array<platform::Duration, 6> retryDelays;

    // Watches `synced`; none: there is nothing to watch, and every wait
    // returns at once.
    explicit UbiquitousCacheMonitor(platform::Clock& clock, SyncedFolder synced = {}, QObject* parent = nullptr);
    ~UbiquitousCacheMonitor() override;

    // The writes this process made into the container, which the monitor
    // never takes for another machine's; the stores' writes note theirs.
    OwnWriteRegistry& ownWrites() { return m_ownWrites; }
    const OwnWriteRegistry& ownWrites() const { return m_ownWrites; }

    // Called, on the main thread, when the mirrored files changed.
    std::function<void()> onRemoteChange;

    // Starts the watch, or schedules a retry when the container is not
    // available. Nothing when the watch already runs.
    void start();
    // Returns when the first gathering has finished, after the timeout, or
    // at once without container.
    QCoro::Task<> waitForInitialGather(platform::Duration timeout);
    FileState fileState(const QString& name) const;
    // Records that this machine has just written a mirrored file.
    void noteLocalWrite();

    bool isWatching() const { return m_watcher != nullptr; }
    bool gatheringComplete() const { return m_gatheringComplete; }
    int retryCount() const { return m_retryCount; }
    std::optional<platform::Instant> lastLocalWriteAt() const { return m_lastLocalWriteAt; }
    platform::Clock& clock() const { return *m_clock; }
    const SyncedFolder& syncedFolder() const { return m_synced; }

    // Reads the container again and calls the callback when the mirrored
    // files changed; `finishedGathering` for the first gathering. Runs by
    // itself from the watch; public so that tests can drive it.
    void processResults(bool finishedGathering);
    void scheduleContainerRetry();

Q_SIGNALS:
    void gatheringFinished();
    // After every processing, held or not.
    void resultsProcessed();

private:
    struct Snapshot {
        // By file name: the last of the folders, in their sorted order.
        QHash<QString, QString> urlsByName;
        // Every tracked file of every folder, by path.
        std::map<QString, FileSignature> signatures;
        QStringList folders;
    };

    Snapshot gather() const;
    // Gathers and watches what was gathered; gathers again while new
    // folders came under watch, so that nothing written into a folder
    // between its gathering and its watch is missed.
    Snapshot gatherAndWatch();
    // Whether a folder was added.
    bool updateWatch(const Snapshot& snapshot);
    void requestProcessing();
    bool isHeld() const;
    bool changedSinceReported(const Snapshot& snapshot) const;
    void finishGathering();

    platform::Clock* m_clock;
    const SyncedFolder m_synced;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    QString m_containerRoot;
    QString m_applicationFolder;
    bool m_gatheringComplete = false;
    QHash<QString, QString> m_urlsByName;
    int m_retryCount = 0;
    std::optional<platform::Instant> m_lastLocalWriteAt;

    // What the callback last accounted for; none before the first report.
    std::optional<Snapshot> m_reported;
    bool m_processingQueued = false;
    std::unique_ptr<platform::ClockTimer> m_holdTimer;
    // Polls instead when the system refuses a watch.
    std::unique_ptr<platform::ClockTimer> m_pollTimer;
    // The wait before the next look for the container.
    std::unique_ptr<platform::ClockTimer> m_retryTimer;
    OwnWriteRegistry m_ownWrites;
};

} // namespace pq::storage
