// The part of a file store that does not depend on the envelope: where its
// file lies, how the file is made ready, found, read, written and set aside.
// EnvelopeFileStore adds the envelope's decoding and encoding.
//
// A store that is not ubiquity-aware writes a temporary file of its own beside its file,
// flushes it and renames it over the file, so the old file stays whole
// until the new one is complete. A ubiquity-aware store (its file may lie in
// the cloud container) first waits for the container monitor's first
// gathering and for the file, reads where the monitor sees it, counts a file
// it cannot read as missing (and logs why, once), and writes with the
// container's coordinated write. Reads are capped and never follow a link
// inside the container. A local store removes the temporary file a write
// that was cut short left, before its first load.
//
// Threads: a store is used from the thread that made it (the main thread,
// where the container monitor lives); its reads, writes and decoding run on
// its own serial executor. Operations run one at a time in call order.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "platform/core/serialexecutor.h"
#include "storage/cloud/filesignature.h"
#include "storage/stores/asyncseriallock.h"
#include "storage/stores/storeenvironment.h"

namespace pq::storage {

struct FileStoreOptions {
    // The file lies in the cloud container.
    bool usesICloud = false;
    // The file may be a cloud-container file; none: as usesICloud.
    std::optional<bool> ubiquityAware;
    // A ubiquity-aware load first waits for the monitor and for the file,
    // and reads where the monitor sees it.
    bool waitsForMonitor = true;
    // The store folder whose lock (StoreFolderLock) a local write holds;
    // none when empty. A store with one also merges, before it writes, what
    // another process wrote into the file since this store last read or
    // wrote it (when its codec can merge), and goes on merging the file
    // into every save until the caller has taken that in (noteTakenIn()).
    QString lockFolder;

    // A store of the container: usesICloud and ubiquity-aware.
    static FileStoreOptions inCloud()
    {
        FileStoreOptions options;
        options.usesICloud = true;
        return options;
    }
};

class EnvelopeFileStoreBase {
public:
    // The file's folder must exist (the stores' factories make it).
    EnvelopeFileStoreBase(QString sourceId, QString filePath, FileStoreOptions options, StoreEnvironment environment);
    virtual ~EnvelopeFileStoreBase();

    EnvelopeFileStoreBase(const EnvelopeFileStoreBase&) = delete;
    EnvelopeFileStoreBase& operator=(const EnvelopeFileStoreBase&) = delete;

    const QString& sourceId() const { return m_sourceId; }
    bool usesICloud() const { return m_usesICloud; }
    bool ubiquityAware() const { return m_ubiquityAware; }
    const QString& fileURL() const { return m_filePath; }
    const StoreEnvironment& environment() const { return m_environment; }
    const QString& lockFolder() const { return m_lockFolder; }
    // Whether the last save merged in what another process had written (and
    // forgets it): the caller's state lacks that until it loads again.
    bool takeMergedOnSave() { return m_mergedOnSave.exchange(false); }
    // Merges of another process's writes up to the last load's read: what
    // that load gave the caller holds them.
    std::uint64_t mergesReadByLastLoad() const { return m_mergesReadByLoad; }
    // The caller's state now holds what the file held at the read that saw
    // `merges` merges (mergesReadByLastLoad()). Until then every save merges
    // what the file holds, not only when another process wrote since: a save
    // made before the caller took that in (one queued behind the wait for
    // another process) would otherwise write over it. In call order with
    // the saves.
    QCoro::Task<> noteTakenIn(std::uint64_t merges);
    // Why the last load passed over a file that is there (a ubiquity-aware
    // store: unreadable, too large, a link); empty when it did not. Such a
    // file holds what nobody here has read: it is not written over.
    const QString& passedOver() const { return m_passedOver; }

    // For a ubiquity-aware store whose file lies in the container: waits up
    // to 12 s for the monitor's first gathering, then up to 12 s for the
    // file. Reports nothing.
    QCoro::Task<> prepareUbiquitousFile();
    // Where the monitor sees this store's file, when that is in the store's
    // own folder.
    QCoro::Task<std::optional<QString>> monitoredFileURL();
    // Moves the file to "<file>.corrupt-<UTC stamp>" so that nothing is
    // written over what could not be read; gives the new path. Throws
    // platform::FileWriteError.
    QCoro::Task<QString> setAsideUnusableFile();
    // The name a file set aside gets (before "-2", "-3"… when it is taken):
    // "<file>.corrupt-<UTC stamp>".
    QString asideBase() const;
    // Removes the file; nothing there is no error. Throws
    // platform::FileWriteError.
    QCoro::Task<> remove();
    // Whether another process wrote the file since this store last read or
    // wrote it (a look at the file, not a read).
    QCoro::Task<bool> changedElsewhere();
    // Whether the file is another version than the last load read (or was
    // there when none was); true before the first load.
    QCoro::Task<bool> changedSinceLoad();

protected:
    struct LoadRead {
        // None when there is no file, or when a ubiquity-aware store passes
        // over one it cannot read.
        std::optional<QByteArray> bytes;
        // Why a file that is there was passed over.
        QString skipped;
    };

    // The wait and look-up before a load; gives the path to read.
    QCoro::Task<QString> prepareLoad();
    // The file's bytes. Throws UnreadableStoreFileError for a file that is
    // there but cannot be read by a store that is not ubiquity-aware. A file
    // that changes while it is read is read again, a few times; one that
    // never holds still is not read. Runs on the executor.
    LoadRead readForLoad(const QString& path, bool ubiquityAware) const;
    // Reads of a synced copy that does not decode and changes soon after.
    static constexpr int kUndecodableRereads = 4;
    // Whether the file changes (or goes) within a moment of the last load's
    // look at it: a writer is at work. Runs on the executor.
    bool changesSoon(const QString& path) const;
    // Removes the temporary files writes cut short left, once, before the
    // first load of a local store. Runs on the executor.
    static void removeLeftoverTemporary(const QString& path);
    // Whether the first load is still to come (and marks it done).
    bool takeFirstLoad() { return !std::exchange(m_loadedOnce, true); }
    // Logs a file passed over, once for each reason.
    void noteSkipped(const QString& path, const QString& reason);
    void notePassedOver(QString reason) { m_passedOver = std::move(reason); }
    // Runs on the executor; throws platform::FileWriteError.
    void writeBytes(const QByteArray& bytes) const;
    // For a file the last load could not decode: writes the bytes in its
    // place and keeps the file itself at `base` (or "-2"… never over another
    // file); gives that path. Nothing moves when the file changed since the
    // load read it or the write fails (platform::FileWriteError thrown).
    // Runs on the executor.
    QString writeKeepingAside(const QByteArray& bytes, const QString& base);
    // The version of the file this store last read or wrote; none before
    // the first. Executor only.
    void noteKnownVersion();
    // Whether the file is another version than the one this store knows
    // (another process wrote it). False while none is known. Executor only.
    bool changedSinceKnown() const;
    void noteMergedOnSave()
    {
        ++m_merges;
        m_mergedOnSave = true;
    }
    // Whether a merge of another process's writes is not in the caller's
    // state yet. Executor only.
    bool mergeNotTakenIn() const { return m_merges > m_mergesTakenIn; }
    // The version of the file a load is about to read. Executor only.
    void noteLoadedVersion(const QString& path);
    // A load reads the file now: it holds every merge so far. Executor only.
    void noteLoadRead();

    platform::SerialExecutor& executor() { return *m_executor; }
    AsyncSerialLock& serialLock() { return m_lock; }

private:
    QString m_sourceId;
    QString m_filePath;
    bool m_usesICloud;
    bool m_ubiquityAware;
    bool m_waitsForMonitor;
    StoreEnvironment m_environment;
    std::unique_ptr<platform::SerialExecutor> m_executor;
    AsyncSerialLock m_lock;
    bool m_loadedOnce = false;
    QString m_lastSkipped;
    QString m_passedOver;
    QString m_lockFolder;
    std::optional<FileSignature> m_knownVersion;
    bool m_knowsVersion = false;
    std::atomic<bool> m_mergedOnSave = false;
    // Executor only, but for the read's copy.
    std::uint64_t m_merges = 0;
    // Written by noteTakenIn() on the owner's thread while it holds the
    // lock, when no job of this store runs; read by the jobs.
    std::uint64_t m_mergesTakenIn = 0;
    std::atomic<std::uint64_t> m_mergesReadByLoad = 0;
    std::optional<FileSignature> m_loadedVersion;
    QString m_loadedPath;
    bool m_hasLoaded = false;
};

} // namespace pq::storage
