// A local file store paired with an optional cloud file store, for any
// envelope type. Loading reads both copies and reconciles them; saving
// writes the local copy at once and the cloud copy later: 8 s after the last
// change, and no later than 20 s after the first change still unwritten, so
// that a burst of saves makes one write into the synced folder.
//
// The codec of the file stores (EnvelopeFileStore) also says which copies
// count and how two are merged:
//
//     static bool isValid(const Envelope& envelope, const QString& sourceId);
//     static Envelope merged(const Envelope& local, const Envelope& cloud);
//     static const char* attachedLogLine();
//
// Loading: neither copy gives none; one copy is returned as it is (a cloud
// copy alone is also written to the local file, at once or, for a caller
// that saves anyway, by its next save); with both, the one valid
// copy is returned without writing, or two valid copies are merged, local
// first, and written to both files. Errors of the local copy reach the
// caller and those of the cloud copy count as no copy, except that a local
// file that does not decode is moved aside ("<file>.corrupt-<UTC stamp>",
// never over an earlier one), never written over, and the cloud copy stands
// in for it. A codec may also salvage what such a file holds:
//
//     static std::optional<Envelope> salvage(const QByteArray& bytes, const QString& sourceId);
//
// and the salvaged envelope is then the local copy (takeSalvage() tells):
// it is written in the file's place, and the damaged file kept aside, only
// after the notice below and that write are on disk. When either fails
// nothing moves, and the file counts as one that cannot be read.
//
// A local file that is there but cannot be read (no permission, an I/O
// error, a folder in its place) is not damage: it stays where it is, the
// load throws UnreadableStoreFileError, and saves throw it too, without
// writing, until the file can be read again; the first save after that
// merges what the file holds into what it writes.
//
// Threads: made and used on the main thread; the file stores do the I/O on
// their own executors. Loads, saves and flushes run one at a time in call
// order; the delayed cloud write waits outside that order and then queues
// like any call. The store must be owned by a shared_ptr (make() gives one).
#pragma once

#include <algorithm>
#include <chrono>
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "platform/core/executors.h"
#include "platform/core/kepttask.h"
#include "platform/core/mainthread.h"
#include "storage/cloud/storagelog.h"
#include "storage/cloud/storageroots.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/cloud/ubiquitouscontainer.h"
#include "storage/stores/asyncseriallock.h"
#include "storage/stores/envelopefilestore.h"
#include "storage/stores/storeenvironment.h"

namespace pq::storage {

template <class C>
concept DualEnvelopeCodec = FileEnvelopeCodec<C>
    && requires(const typename C::Envelope& envelope, const QString& sourceId) {
           { C::isValid(envelope, sourceId) } -> std::same_as<bool>;
           { C::merged(envelope, envelope) } -> std::same_as<typename C::Envelope>;
           { C::attachedLogLine() } -> std::convertible_to<const char*>;
       };

template <class C>
concept SalvagingEnvelopeCodec = requires(const QByteArray& bytes, const QString& sourceId) {
    { C::salvage(bytes, sourceId) } -> std::same_as<std::optional<typename C::Envelope>>;
};

// `FileStoreType` is EnvelopeFileStore<Codec> or a class made from it.
template <DualEnvelopeCodec Codec, class FileStoreType = EnvelopeFileStore<Codec>>
    requires std::derived_from<FileStoreType, EnvelopeFileStore<Codec>>
class DualEnvelopeStore : public std::enable_shared_from_this<DualEnvelopeStore<Codec, FileStoreType>> {
public:
    using Envelope = typename Codec::Envelope;
    using FileStore = FileStoreType;
    // Makes the file store below a root folder: the local one (false) or the
    // one in the container's application folder (true). Throws when the
    // store cannot be made.
    using FileStoreFactory = std::function<std::shared_ptr<FileStore>(const QString& root, bool inCloud)>;

    // What a load kept of a local file that did not decode.
    struct Salvage {
        // The store's file, where the damaged one was moved and why it did
        // not decode.
        QString file;
        QString asidePath;
        QString reason;
        // What was kept of it; none when the codec kept nothing.
        std::optional<Envelope> kept;
    };

    // A synced copy the last load read but could not use: it did not decode,
    // or the codec refused it (another source or version).
    struct UnusableCloudCopy {
        QString reason;
        // The bytes of a copy that did not decode; empty for one refused.
        QByteArray content;
        bool undecodable = false;
    };

    static constexpr platform::Duration defaultCloudWriteCoalesce = std::chrono::seconds(8);
    static constexpr platform::Duration defaultCloudWriteMaxDelay = std::chrono::seconds(20);

    // The local store below the application-support root (or `localRoot`)
    // and, when the container is available, the cloud store. Throws the
    // errors of the root and of either store.
    static std::shared_ptr<DualEnvelopeStore> make(QString sourceId, FileStoreFactory factory,
                                                   StoreEnvironment environment,
                                                   std::optional<QString> localRoot = std::nullopt)
    {
        return makeAs<DualEnvelopeStore>(std::move(sourceId), std::move(factory), environment, std::move(localRoot));
    }

    DualEnvelopeStore(QString sourceId, std::shared_ptr<FileStore> local, std::shared_ptr<FileStore> cloud,
                      FileStoreFactory factory, StoreEnvironment environment)
        : m_sourceId(std::move(sourceId))
        , m_local(std::move(local))
        , m_cloud(std::move(cloud))
        , m_factory(std::move(factory))
        , m_environment(environment)
    {
    }

    ~DualEnvelopeStore() { cancelCloudSaveTask(); }

    DualEnvelopeStore(const DualEnvelopeStore&) = delete;
    DualEnvelopeStore& operator=(const DualEnvelopeStore&) = delete;

    const QString& sourceId() const { return m_sourceId; }
    // Whether a cloud copy is kept.
    bool usesICloud() const { return m_cloud != nullptr; }
    const std::shared_ptr<FileStore>& local() const { return m_local; }
    const std::shared_ptr<FileStore>& cloud() const { return m_cloud; }
    const std::optional<Envelope>& pendingCloudEnvelope() const { return m_pendingCloudEnvelope; }
    const StoreEnvironment& environment() const { return m_environment; }
    // The local file is there and could not be read at the last look.
    bool isLocalUnreadable() const { return m_localState == LocalState::unreadable; }
    // The salvage of the last load, once.
    std::optional<Salvage> takeSalvage() { return std::exchange(m_salvage, std::nullopt); }
    std::optional<platform::Instant> cloudFirstPendingAt() const { return m_cloudFirstPendingAt; }

    platform::Duration cloudWriteCoalesce = defaultCloudWriteCoalesce;
    platform::Duration cloudWriteMaxDelay = defaultCloudWriteMaxDelay;
    // A load that finds the cloud copy alone writes it here at once; off,
    // the caller's next save writes it (localBehindAfterLoad()).
    bool copiesCloudCopyHere = true;

    // Awaited before the local file is moved aside, with the file and why:
    // whoever must not lose track of it notes that first, so that a run cut
    // short after the move still knows. A notice that throws (the note could
    // not be written) keeps the file where it is.
    using SetAsideNotice = std::function<QCoro::Task<>(QString file, QString reason)>;
    void setBeforeSettingAside(SetAsideNotice notice) { m_beforeSettingAside = std::move(notice); }

    // Makes the cloud store once the container has become available.
    void attachCloudIfAvailable()
    {
        if (m_cloud)
            return;
        const std::optional<QString> folder = m_environment.syncedFolder.applicationFolder();
        if (!folder) {
            m_cloudProblem.reset();
            return;
        }
        try {
            m_cloud = m_factory(*folder, true);
            m_cloudProblem.reset();
        } catch (const std::exception& error) {
            m_cloudProblem = QString::fromLocal8Bit(error.what());
            logStorageWarning("No cloud copy", error.what());
        }
        if (m_cloud)
            logStorageInfo(Codec::attachedLogLine());
    }

    // Why the synced copy cannot be used, while it cannot: its folder could
    // not be made or opened (a link or a file in its place, no permission),
    // or the last load passed over a file there (unreadable, too large,
    // changing while it was read), or read one it could not use (damaged,
    // another source or version) and left it there. What it may hold has not
    // been read, and nothing is written over it.
    std::optional<QString> cloudProblem() const
    {
        if (m_cloudProblem)
            return m_cloudProblem;
        if (m_unusableCloud)
            return m_unusableCloud->reason;
        if (m_cloud && !m_cloud->passedOver().isEmpty())
            return m_cloud->passedOver();
        return std::nullopt;
    }
    // Why the last write of the synced copy failed; none once one succeeded.
    const std::optional<QString>& cloudWriteError() const { return m_cloudWriteError; }
    // The synced copy the last load could not use; none once it was dealt
    // with (forgetUnusableCloudCopy()).
    const std::optional<UnusableCloudCopy>& unusableCloudCopy() const { return m_unusableCloud; }
    // Whether the last load left every copy holding what it returned (none
    // behind, none to write): a caller that holds just that need not save.
    bool copiesCurrentAfterLoad() const { return m_copiesCurrent; }
    // Whether the last load returned the cloud copy alone and left this
    // machine's copy to the caller's next save (copiesCloudCopyHere off).
    bool localBehindAfterLoad() const { return m_localBehind; }

    // Whether a file changed since the last load read it, or a cloud copy
    // came that the last load did not read.
    platform::KeptTask<bool> changedSinceLastLoad()
    {
        if (m_cloud && !m_cloudAtLastLoad)
            co_return true;
        // A named task: g++ 12 resumes a coroutine whose if-condition awaits
        // a temporary task in a frame it has already let go of.
        auto lookingHere = m_local->changedSinceLoad();
        if (co_await std::move(lookingHere))
            co_return true;
        // Not `co_return m_cloud && co_await ...`: GCC 12 evaluates a
        // co_await in the right operand of && in a co_return even when the
        // left one is false, and would call through the empty pointer.
        if (!m_cloud)
            co_return false;
        auto lookingThere = m_cloud->changedSinceLoad();
        co_return co_await std::move(lookingThere);
    }


    platform::KeptTask<std::optional<Envelope>> load()
    {
        auto guard = co_await m_lock.lock();
        attachCloudIfAvailable();
        m_cloudAtLastLoad = m_cloud != nullptr;

        m_copiesCurrent = false;
        m_localBehind = false;
        m_localMovedAside = false;
        m_unusableCloud.reset();
        std::optional<Envelope> localCopy = co_await loadLocalSettingAsideUnusable();
        // What was salvaged from a file moved aside is in no file yet.
        const bool localOnDisk = !m_localMovedAside;
        std::optional<Envelope> cloudCopy;
        if (m_cloud) {
            try {
                cloudCopy = co_await m_cloud->load();
            } catch (const UnreadableStoreFileError& error) {
                logStorageWarning("Cloud copy not used", error.what());
                m_unusableCloud = UnusableCloudCopy{error.detail(), error.content(), true};
            } catch (const std::exception& error) {
                logStorageWarning("Cloud copy not used", error.what());
                m_unusableCloud = UnusableCloudCopy{QString::fromLocal8Bit(error.what()), QByteArray(), false};
            }
        }

        if (!localCopy && !cloudCopy) {
            m_copiesCurrent = !m_cloud;
            co_return std::nullopt;
        }
        if (!cloudCopy) {
            m_copiesCurrent = !m_cloud && localOnDisk;
            co_return localCopy;
        }
        if (!localCopy) {
            // Left to the caller's next save: a large copy is neither held
            // twice nor written twice.
            if (!copiesCloudCopyHere) {
                m_localBehind = true;
                co_return cloudCopy;
            }
            try {
                co_await m_local->save(*cloudCopy);
                m_copiesCurrent = true;
            } catch (const std::exception& error) {
                logStorageWarning("Could not copy the cloud copy here", error.what());
            }
            co_return cloudCopy;
        }

        const bool localValid = Codec::isValid(*localCopy, m_sourceId);
        const bool cloudValid = Codec::isValid(*cloudCopy, m_sourceId);
        if (!localValid && !cloudValid)
            co_return std::nullopt;
        if (!cloudValid)
            co_return localCopy;
        if (!localValid)
            co_return cloudCopy;

        // A named future: g++ 12 destroys the captures of a lambda made
        // inside a co_await expression twice. The copies move in: a large
        // file stands in memory as few times as can be.
        struct Merge {
            Envelope merged;
            // What the merge adds nothing to is not written again (the same
            // copy on both sides, as after one was copied to the other).
            bool localCurrent = false;
            bool cloudCurrent = false;
        };
        // The result comes through a pointer: a future hands out copies.
        auto merging = platform::runDetached(
            platform::TaskPriority::utility,
            [first = std::move(*localCopy), second = std::move(*cloudCopy)]() mutable {
                auto done = std::make_shared<Merge>(Merge{Codec::merged(first, second)});
                done->localCurrent = sameContent(done->merged, first);
                done->cloudCurrent = sameContent(done->merged, second);
                return done;
            });
        localCopy.reset();
        cloudCopy.reset();
        const std::shared_ptr<Merge> done = co_await merging;
        Envelope merged = std::move(done->merged);
        const bool localCurrent = localOnDisk && done->localCurrent;
        const bool cloudCurrent = done->cloudCurrent;
        if (localCurrent && cloudCurrent) {
            m_copiesCurrent = true;
            co_return merged;
        }
        bool written = true;
        try {
            if (!localCurrent)
                co_await m_local->save(merged);
        } catch (const std::exception& error) {
            written = false;
            logStorageWarning("Could not write the merged copy here", error.what());
        }
        if (m_cloud && !cloudCurrent) {
            try {
                co_await m_cloud->save(merged);
                m_cloudWriteError.reset();
            } catch (const std::exception& error) {
                written = false;
                m_cloudWriteError = QString::fromLocal8Bit(error.what());
                logStorageWarning("Could not write the merged copy to the cloud", error.what());
            }
        }
        m_copiesCurrent = written;
        co_await noteLocalWrite();
        co_return merged;
    }

    // Writes the local copy (its error is thrown, and then nothing is
    // scheduled) and schedules the cloud copy.
    platform::KeptTask<> save(Envelope envelope)
    {
        auto guard = co_await m_lock.lock();
        attachCloudIfAvailable();
        if (m_localState != LocalState::usable) {
            const bool wasUnreadable = m_localState == LocalState::unreadable;
            // Throws while the file cannot be read: nothing is written over it.
            const std::optional<Envelope> found = co_await checkLocalBeforeSave();
            // Read at last: what it holds joins what is written.
            if (wasUnreadable && found && Codec::isValid(*found, m_sourceId) && Codec::isValid(envelope, m_sourceId))
                envelope = Codec::merged(envelope, *found);
        }
        co_await m_local->saveInPlace(envelope);
        scheduleCloudWrite(std::move(envelope));
    }

    // Keeps the envelope for the cloud and (re)starts the delayed write.
    // Nothing without a cloud store.
    void scheduleCloudWrite(Envelope envelope)
    {
        if (!m_cloud)
            return;
        m_pendingCloudEnvelope = std::move(envelope);
        const platform::Instant now = m_environment.clock->now();
        if (!m_cloudFirstPendingAt)
            m_cloudFirstPendingAt = now;
        cancelCloudSaveTask();
        const platform::Duration elapsed = now - *m_cloudFirstPendingAt;
        const platform::Duration remainder =
            elapsed < cloudWriteMaxDelay ? cloudWriteMaxDelay - elapsed : platform::Duration::zero();
        const platform::Duration wait = std::min(remainder, cloudWriteCoalesce);
        m_cloudSaveStop = std::stop_source();
        m_hasCloudSaveTask = true;
        platform::spawn(delayedFlush(this->weak_from_this(), m_environment.clock, wait, m_cloudSaveStop.get_token()),
                        "delayed cloud write");
    }

    // Writes the pending cloud envelope now; a failed write is dropped.
    QCoro::Task<> flushPendingCloudWrite() { return flush(std::stop_token()); }

    // Tells the container monitor that this machine has just written.
    QCoro::Task<> noteLocalWrite()
    {
        co_await platform::resumeOnMainThread();
        if (m_environment.monitor)
            m_environment.monitor->noteLocalWrite();
    }

    // Drops the pending cloud write and removes both files. The local
    // copy's error is thrown, after the cloud copy was tried too.
    platform::KeptTask<> remove()
    {
        auto guard = co_await m_lock.lock();
        cancelCloudSaveTask();
        m_cloudFirstPendingAt.reset();
        m_pendingCloudEnvelope.reset();
        std::exception_ptr localError;
        try {
            co_await m_local->remove();
        } catch (...) {
            localError = std::current_exception();
        }
        if (m_cloud) {
            try {
                co_await m_cloud->remove();
            } catch (const std::exception& error) {
                logStorageWarning("Could not remove the cloud copy", error.what());
            }
        }
        if (localError)
            std::rethrow_exception(localError);
    }

protected:
    // The unusable synced copy was kept aside: it no longer stands.
    void forgetUnusableCloudCopy() { m_unusableCloud.reset(); }

    QCoro::Task<> noteBeforeSettingAside(QString file, QString reason)
    {
        if (!m_beforeSettingAside)
            co_return;
        // A named task: g++ 12 destroys the captures of a lambda made inside
        // a co_await expression twice.
        auto noting = m_beforeSettingAside(std::move(file), std::move(reason));
        co_await std::move(noting);
    }

    // make() for a class made from this one, with this one's constructor.
    template <class Self>
    static std::shared_ptr<Self> makeAs(QString sourceId, FileStoreFactory factory, StoreEnvironment environment,
                                        std::optional<QString> localRoot)
    {
        const QString root = localRoot ? *localRoot : applicationSupportRoot();
        std::shared_ptr<FileStore> local = factory(root, false);
        std::shared_ptr<FileStore> cloud;
        // A synced folder that cannot be used never costs the local copy.
        std::optional<QString> cloudProblem;
        if (const std::optional<QString> folder = environment.syncedFolder.applicationFolder()) {
            try {
                cloud = factory(*folder, true);
            } catch (const std::exception& error) {
                cloudProblem = QString::fromLocal8Bit(error.what());
                logStorageWarning("No cloud copy", error.what());
            }
        }
        auto made = std::make_shared<Self>(std::move(sourceId), std::move(local), std::move(cloud), std::move(factory),
                                           environment);
        static_cast<DualEnvelopeStore&>(*made).m_cloudProblem = std::move(cloudProblem);
        return made;
    }

private:
    // Equal but for the stamp of the write.
    static bool sameContent(Envelope& a, const Envelope& b)
    {
        const auto stamp = a.updatedAt;
        a.updatedAt = b.updatedAt;
        const bool same = a == b;
        a.updatedAt = stamp;
        return same;
    }

    static QCoro::Task<> delayedFlush(std::weak_ptr<DualEnvelopeStore> weak, platform::Clock* clock,
                                      platform::Duration wait, std::stop_token stop)
    {
        if (wait > platform::Duration::zero())
            co_await clock->sleep(wait, stop);
        if (stop.stop_requested())
            co_return;
        if (const auto self = weak.lock())
            co_await self->flush(stop);
    }

    // `stop` is the delayed write's own: a newer schedule that came first
    // has taken over.
    platform::KeptTask<> flush(std::stop_token stop)
    {
        auto guard = co_await m_lock.lock();
        if (stop.stop_requested())
            co_return;
        cancelCloudSaveTask();
        m_cloudFirstPendingAt.reset();
        if (!m_cloud || !m_pendingCloudEnvelope)
            co_return;
        // A file there that was never read is not written over.
        if (!m_cloud->passedOver().isEmpty()) {
            m_pendingCloudEnvelope.reset();
            co_return;
        }
        Envelope envelope = std::move(*m_pendingCloudEnvelope);
        m_pendingCloudEnvelope.reset();
        co_await noteLocalWrite();
        try {
            co_await m_cloud->save(std::move(envelope));
            m_cloudWriteError.reset();
        } catch (const std::exception& error) {
            m_cloudWriteError = QString::fromLocal8Bit(error.what());
            logStorageWarning("Cloud write dropped", error.what());
        }
    }

    void cancelCloudSaveTask()
    {
        if (!m_hasCloudSaveTask)
            return;
        m_cloudSaveStop.request_stop();
        m_hasCloudSaveTask = false;
    }

    // The local copy. One that does not decode is moved aside and counts as
    // none, or as what the codec salvaged from it; one that cannot be read,
    // or moved aside, is left alone and the error thrown. Other errors are
    // thrown as they are.
    QCoro::Task<std::optional<Envelope>> loadLocalSettingAsideUnusable()
    {
        std::optional<UnreadableStoreFileError> unusable;
        try {
            std::optional<Envelope> envelope = co_await m_local->load();
            m_localState = LocalState::usable;
            co_return envelope;
        } catch (const UnreadableStoreFileError& error) {
            unusable = error;
        }
        if (unusable->reason() == UnreadableStoreFileError::Reason::unreadable) {
            m_localState = LocalState::unreadable;
            throw *unusable;
        }
        // What can be kept of it first: it is on disk before the file moves.
        std::optional<Envelope> salvaged;
        if constexpr (SalvagingEnvelopeCodec<Codec>) {
            auto salvaging = platform::runDetached(
                platform::TaskPriority::utility,
                [bytes = unusable->content(), source = m_sourceId] { return Codec::salvage(bytes, source); });
            salvaged = co_await salvaging;
            co_await platform::resumeOnMainThread();
        }
        QString aside;
        QString why;
        try {
            co_await noteBeforeSettingAside(unusable->path(), unusable->detail());
            if (salvaged)
                aside = co_await m_local->replaceKeepingAside(*salvaged);
            else
                aside = co_await m_local->setAsideUnusableFile();
        } catch (const std::exception& error) {
            why = QString::fromLocal8Bit(error.what());
        }
        co_await platform::resumeOnMainThread();
        if (aside.isEmpty()) {
            // Without the move nothing may be written over the file.
            m_localState = LocalState::unreadable;
            throw UnreadableStoreFileError(UnreadableStoreFileError::Reason::unreadable, unusable->path(),
                                           unusable->detail() + QStringLiteral(", and it could not be moved aside: ")
                                               + why);
        }
        logStorageWarning("Kept an unusable file aside", qPrintable(aside));
        // What was salvaged is in the file now; without a salvage the file is gone.
        m_localMovedAside = !salvaged;
        m_localState = LocalState::usable;
        if constexpr (SalvagingEnvelopeCodec<Codec>)
            m_salvage = Salvage{unusable->path(), aside, unusable->detail(), salvaged};
        co_return salvaged;
    }

    // Before a save while the local file has not been read, or could not be:
    // its content (or none); throws UnreadableStoreFileError while it cannot
    // be read. Another source's file does not stop the save.
    QCoro::Task<std::optional<Envelope>> checkLocalBeforeSave()
    {
        std::optional<Envelope> found;
        try {
            found = co_await loadLocalSettingAsideUnusable();
        } catch (const UnreadableStoreFileError&) {
            throw;
        } catch (const std::exception&) {
            // Another source's file: the save goes ahead as it would have.
        }
        m_localState = LocalState::usable;
        co_return found;
    }

    enum class LocalState { unknown, usable, unreadable };

    QString m_sourceId;
    std::shared_ptr<FileStore> m_local;
    std::shared_ptr<FileStore> m_cloud;
    FileStoreFactory m_factory;
    StoreEnvironment m_environment;
    AsyncSerialLock m_lock;
    std::optional<Envelope> m_pendingCloudEnvelope;
    std::stop_source m_cloudSaveStop;
    bool m_hasCloudSaveTask = false;
    std::optional<platform::Instant> m_cloudFirstPendingAt;
    // Whether the local file has been read (or set aside), or could not be.
    LocalState m_localState = LocalState::unknown;
    std::optional<Salvage> m_salvage;
    // Why the cloud store could not be made.
    std::optional<QString> m_cloudProblem;
    std::optional<QString> m_cloudWriteError;
    std::optional<UnusableCloudCopy> m_unusableCloud;
    bool m_cloudAtLastLoad = false;
    bool m_copiesCurrent = false;
    bool m_localBehind = false;
    // The last load moved the local file aside.
    bool m_localMovedAside = false;
    SetAsideNotice m_beforeSettingAside;
};

} // namespace pq::storage
