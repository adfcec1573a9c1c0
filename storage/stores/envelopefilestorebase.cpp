#include "storage/stores/envelopefilestorebase.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <qcoro/qcorofuture.h>

#include "platform/core/atomicfile.h"
#include "platform/core/mainthread.h"
#include "storage/cloud/storagelog.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/cloud/ubiquitouscontainer.h"
#include "storage/stores/unreadablestorefileerror.h"

namespace pq::storage {

using namespace std::chrono_literals;

namespace {

constexpr auto kGatherWait = 12s;
constexpr auto kDownloadWait = 12s;
// Reads of a file that changes while it is read: after 50, 100, … 250 ms.
constexpr int kChangedReadAttempts = 5;
constexpr auto kChangedReadPause = 50ms;
// How long a synced copy that does not decode is watched for a writer.
constexpr auto kSettlingPause = 200ms;

QString parentOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath());
}

} // namespace

EnvelopeFileStoreBase::EnvelopeFileStoreBase(QString sourceId, QString filePath, FileStoreOptions options,
                                             StoreEnvironment environment)
    : m_sourceId(std::move(sourceId))
    , m_filePath(QDir::cleanPath(std::move(filePath)))
    , m_usesICloud(options.usesICloud)
    , m_ubiquityAware(options.ubiquityAware.value_or(options.usesICloud))
    , m_waitsForMonitor(options.waitsForMonitor)
    , m_environment(environment)
    , m_executor(std::make_unique<platform::SerialExecutor>(QStringLiteral("store ") + QFileInfo(m_filePath).fileName()))
    , m_lockFolder(m_ubiquityAware ? QString() : options.lockFolder)
{
}

EnvelopeFileStoreBase::~EnvelopeFileStoreBase() = default;

QCoro::Task<> EnvelopeFileStoreBase::prepareUbiquitousFile()
{
    if (!m_ubiquityAware)
        co_return;
    if (!m_environment.syncedFolder.contains(m_filePath))
        co_return;
    co_await platform::resumeOnMainThread();
    UbiquitousCacheMonitor* monitor = m_environment.monitor;
    if (!monitor)
        co_return;
    co_await monitor->waitForInitialGather(kGatherWait);
    co_await UbiquitousContainer::ensureDownloaded(m_filePath, std::nullopt, kDownloadWait, monitor);
}

QCoro::Task<std::optional<QString>> EnvelopeFileStoreBase::monitoredFileURL()
{
    if (!m_ubiquityAware)
        co_return std::nullopt;
    co_await platform::resumeOnMainThread();
    if (!m_environment.monitor)
        co_return std::nullopt;
    const UbiquitousCacheMonitor::FileState state =
        m_environment.monitor->fileState(QFileInfo(m_filePath).fileName());
    if (state.kind != UbiquitousCacheMonitor::FileState::Kind::found || parentOf(state.url) != parentOf(m_filePath))
        co_return std::nullopt;
    co_return state.url;
}

QCoro::Task<QString> EnvelopeFileStoreBase::prepareLoad()
{
    // A copy: g++ 12 moves from a member named in co_return.
    if (!m_ubiquityAware || !m_waitsForMonitor)
        co_return QString(m_filePath);
    co_await prepareUbiquitousFile();
    const std::optional<QString> seen = co_await monitoredFileURL();
    co_return seen.value_or(m_filePath);
}

EnvelopeFileStoreBase::LoadRead EnvelopeFileStoreBase::readForLoad(const QString& path, bool ubiquityAware) const
{
    platform::FileReadResult read = UbiquitousContainer::readFile(path, m_environment.syncedFolder);
    // A file rewritten while it was read (a sync client at work) is read
    // again once it has settled, a few times at most.
    for (int again = 1; again <= kChangedReadAttempts && read.isUnreadable()
                        && read.error == QLatin1String(UbiquitousContainer::changedWhileReadMessage);
         ++again) {
        std::this_thread::sleep_for(kChangedReadPause * again);
        read = UbiquitousContainer::readFile(path, m_environment.syncedFolder);
    }
    if (read.isMissing())
        return {};
    if (!read.isOk()) {
        // Another machine's file, or one the sync client has not finished:
        // no copy this time.
        if (ubiquityAware)
            return {std::nullopt, read.error};
        throw UnreadableStoreFileError(UnreadableStoreFileError::Reason::unreadable, path, read.error);
    }
    return {std::move(read.data), QString()};
}

void EnvelopeFileStoreBase::removeLeftoverTemporary(const QString& path)
{
    platform::removeLeftoverTemporaries(path);
}

void EnvelopeFileStoreBase::noteSkipped(const QString& path, const QString& reason)
{
    if (reason == m_lastSkipped)
        return;
    m_lastSkipped = reason;
    logStorageWarning("Cloud copy skipped", qPrintable(path + QStringLiteral(": ") + reason));
}

void EnvelopeFileStoreBase::writeBytes(const QByteArray& bytes) const
{
    if (m_ubiquityAware)
        UbiquitousContainer::coordinatedWrite(bytes, m_filePath, m_environment.syncedFolder, *m_environment.containerOps,
                                              m_environment.ownWrites());
    else
        platform::writeFileAtomically(m_filePath, bytes, *m_environment.fileOps);
}

QCoro::Task<bool> EnvelopeFileStoreBase::changedElsewhere()
{
    auto guard = co_await m_lock.lock();
    auto looking = m_executor->submit([this] { return changedSinceKnown(); });
    const bool changed = co_await looking;
    co_return changed;
}

QCoro::Task<bool> EnvelopeFileStoreBase::changedSinceLoad()
{
    auto guard = co_await m_lock.lock();
    auto looking = m_executor->submit([this] {
        return !m_hasLoaded || FileSignature::ofPath(m_loadedPath) != m_loadedVersion;
    });
    const bool changed = co_await looking;
    co_return changed;
}

bool EnvelopeFileStoreBase::changesSoon(const QString& path) const
{
    std::this_thread::sleep_for(kSettlingPause);
    return FileSignature::ofPath(path) != m_loadedVersion;
}

QCoro::Task<> EnvelopeFileStoreBase::noteTakenIn(std::uint64_t merges)
{
    auto guard = co_await m_lock.lock();
    // Set here, not on the worker: while the lock is held no job of this
    // store runs, and a note that ends at once leaves no turn behind it from
    // which a queued save could resume after its owner is gone.
    m_mergesTakenIn = std::max(m_mergesTakenIn, merges);
}

void EnvelopeFileStoreBase::noteLoadRead()
{
    m_mergesReadByLoad = m_merges;
}

void EnvelopeFileStoreBase::noteLoadedVersion(const QString& path)
{
    m_loadedVersion = FileSignature::ofPath(path);
    m_loadedPath = path;
    m_hasLoaded = true;
}

void EnvelopeFileStoreBase::noteKnownVersion()
{
    m_knownVersion = FileSignature::ofPath(m_filePath);
    m_knowsVersion = true;
}

bool EnvelopeFileStoreBase::changedSinceKnown() const
{
    return m_knowsVersion && FileSignature::ofPath(m_filePath) != m_knownVersion;
}

QString EnvelopeFileStoreBase::asideBase() const
{
    const QString stamp = QDateTime::fromSecsSinceEpoch(
                              std::chrono::duration_cast<std::chrono::seconds>(
                                  m_environment.clock->wallNow().time_since_epoch())
                                  .count(),
                              Qt::UTC)
                              .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    return m_filePath + QStringLiteral(".corrupt-") + stamp;
}

QString EnvelopeFileStoreBase::writeKeepingAside(const QByteArray& bytes, const QString& base)
{
    const QByteArray path = QFile::encodeName(m_filePath);
    const auto fail = [&](int error, const std::string& why) -> QString {
        throw platform::FileWriteError(m_filePath, error, "Could not set aside " + path.toStdString() + ": " + why);
    };
    // Another process may have written a sound file since: that one stays.
    if (!m_hasLoaded || FileSignature::ofPath(m_filePath) != m_loadedVersion)
        return fail(0, "it changed since it was read");
    platform::FileOps& ops = *m_environment.fileOps;
    // A second name for the damaged file, then the new file renamed over the
    // first: at every step one of the two names holds each of them.
    QString aside = platform::linkAsideUnique(m_filePath, base, ops);
    if (!aside.isEmpty()) {
        try {
            writeBytes(bytes);
        } catch (...) {
            ops.unlink(QFile::encodeName(aside).constData());
            throw;
        }
        return aside;
    }
    const int linkError = errno;
    if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != EXDEV && linkError != ENOSYS)
        return fail(linkError, std::strerror(linkError));
    // A file system without hard links: moved, and moved back when the
    // write fails.
    aside = platform::moveAsideUnique(m_filePath, base);
    if (aside.isEmpty()) {
        const int error = errno;
        return fail(error, std::strerror(error));
    }
    try {
        writeBytes(bytes);
    } catch (...) {
        const QByteArray from = QFile::encodeName(aside);
        ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, path.constData(), RENAME_NOREPLACE);
        throw;
    }
    return aside;
}

QCoro::Task<QString> EnvelopeFileStoreBase::setAsideUnusableFile()
{
    auto guard = co_await m_lock.lock();
    const QString base = asideBase();
    const QString path = m_filePath;
    // Named futures: g++ 12 destroys the captures of a lambda made inside a
    // co_await expression twice.
    auto moving = m_executor->submit([path, base]() -> QString {
        // Never over an earlier one.
        const QString aside = platform::moveAsideUnique(path, base);
        if (aside.isEmpty()) {
            const int error = errno;
            throw platform::FileWriteError(path, error,
                                           "Could not set aside " + QFile::encodeName(path).toStdString() + ": "
                                               + std::strerror(error));
        }
        return aside;
    });
    const QString aside = co_await moving;
    co_return aside;
}

QCoro::Task<> EnvelopeFileStoreBase::remove()
{
    auto guard = co_await m_lock.lock();
    const QString path = m_filePath;
    const bool aware = m_ubiquityAware;
    ContainerFileOps* ops = m_environment.containerOps;
    auto removing = m_executor->submit([path, aware, ops, synced = m_environment.syncedFolder] {
        if (aware) {
            UbiquitousContainer::coordinatedDelete(path, synced, *ops);
            return;
        }
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
            const int error = errno;
            throw platform::FileWriteError(path, error,
                                           "Could not remove " + QFile::encodeName(path).toStdString() + ": "
                                               + std::strerror(error));
        }
    });
    co_await removing;
}

} // namespace pq::storage
