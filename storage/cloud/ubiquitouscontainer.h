// The cloud container: the synced folder (SyncedFolder) that the user's sync
// client mirrors between machines, handed to every call that may reach into
// it. The application keeps its mirrored files in the folder "Pelloquintar"
// directly inside it.
//
// Other machines write this folder, so everything read from it is untrusted:
// reads are capped, and no symbolic link below the container's root is ever
// followed, by readers or writers. A coordinated write takes the folder's
// lock file (flock) so that two processes of this machine never interleave,
// writes a temporary file of its own ("<name>.tmp-<pid>-<n>"), flushes it and renames it over the target; the old
// file stays whole until the rename.
//
// Threads: every call may be made from any thread, except ensureDownloaded,
// which runs on the main thread where the container monitor lives.
#pragma once

#include <cstdint>
#include <optional>

#include <QByteArrayView>
#include <QString>

#include <qcoro/qcorotask.h>

#include "platform/core/atomicfile.h"
#include "platform/core/clock.h"
#include "storage/cloud/containerfileops.h"
#include "storage/cloud/syncedfolder.h"

namespace pq::storage {

class OwnWriteRegistry;
class UbiquitousCacheMonitor;

class UbiquitousContainer {
public:
    // "iCloud." and the application's identifier; the same in every use.
    static const QString identifier;
    static const QString applicationFolderName;
    // The setting that names the synced folder.
    static const QString settingKey;
    // The name of the lock file in each folder written to.
    static const QString lockFileName;
    // Nothing larger is read from the container (or from a store's file).
    static constexpr std::int64_t maximumReadSize = 256LL * 1024 * 1024;
    // Why readFile() gives a file that changed while it was read.
    static constexpr const char* changedWhileReadMessage = "was changed while it was read";

    // Every call below walks without links inside `synced`'s root: a path
    // there must be handed in with the synced folder it was made from.

    // Whether the path is the folder or lies below it, compared by whole
    // components of the cleaned absolute paths ("/cloud2" is not in "/cloud").
    static bool isWithin(const QString& path, const QString& folder);

    // Waits, up to the timeout, until a container file is present on this
    // machine, asking the monitor about a file that is not there yet. A path
    // outside the monitor's synced folder, or no monitor, returns at once.
    // The monitor's clock measures the wait. Reports nothing.
    static QCoro::Task<> ensureDownloaded(QString path, std::optional<QString> name, platform::Duration timeout,
                                          UbiquitousCacheMonitor* monitor);

    // Writes the whole file, creating its folder first, and notes the write
    // in `own` (the monitor's) before it is in place. Throws
    // platform::FileWriteError; the old file is then unchanged.
    static void coordinatedWrite(QByteArrayView data, const QString& path, const SyncedFolder& synced,
                                 ContainerFileOps& ops = ContainerFileOps::system(), OwnWriteRegistry* own = nullptr);
    // Removes the file under the same lock; nothing there is no error.
    // Throws platform::FileWriteError.
    static void coordinatedDelete(const QString& path, const SyncedFolder& synced,
                                  ContainerFileOps& ops = ContainerFileOps::system());

    // Creates the folder with its parents, walking without links inside the
    // container (through `ops` there). Throws platform::AppPathError.
    static void makeFolder(const QString& path, const SyncedFolder& synced,
                           ContainerFileOps& ops = ContainerFileOps::system());

    // Reads a whole file: missing, unreadable (no permission, an I/O error,
    // not a regular file, a link inside the container, larger than the
    // limit, or changed or replaced while it was read: changedWhileReadMessage)
    // or ok.
    static platform::FileReadResult readFile(const QString& path, const SyncedFolder& synced,
                                             std::int64_t maximumSize = maximumReadSize);
};

} // namespace pq::storage
