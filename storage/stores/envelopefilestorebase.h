// The part of a file store that does not depend on the envelope: where its
// file lies, how the file is made ready, found, read, written and set aside.
// EnvelopeFileStore adds the envelope's decoding and encoding.
//
// A store that is not ubiquity-aware writes "<file>.tmp" beside its file,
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

#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "platform/core/serialexecutor.h"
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
    // Removes the file; nothing there is no error. Throws
    // platform::FileWriteError.
    QCoro::Task<> remove();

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
    // there but cannot be read by a store that is not ubiquity-aware. Runs on
    // the executor.
    static LoadRead readForLoad(const QString& path, bool ubiquityAware);
    // Removes "<file>.tmp" that a write cut short left, once, before the
    // first load of a local store. Runs on the executor.
    static void removeLeftoverTemporary(const QString& path);
    // Whether the first load is still to come (and marks it done).
    bool takeFirstLoad() { return !std::exchange(m_loadedOnce, true); }
    // Logs a file passed over, once for each reason.
    void noteSkipped(const QString& path, const QString& reason);
    // Runs on the executor; throws platform::FileWriteError.
    void writeBytes(const QByteArray& bytes) const;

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
};

} // namespace pq::storage
