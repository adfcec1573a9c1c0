// The store of one JSON envelope file, for any envelope type. The codec
// says how the envelope is read and written:
//
//     struct Codec {
//         using Envelope = ...;
//         static Envelope decode(const QByteArray& bytes);      // throws on a malformed file
//         static QByteArray encode(const Envelope& envelope);
//         // Refuses a decoded envelope the store must not return (another
//         // source, another format version) by throwing the store's error.
//         static void checkLoaded(const Envelope& envelope, const QString& sourceId);
//         // What a save changes on its copy (source, stamp, version).
//         static void prepareForSave(Envelope& envelope, const QString& sourceId, platform::WallTime now);
//     };
//
// A load gives none when there is no file; it throws UnreadableStoreFileError
// for a file that cannot be read (a ubiquity-aware store counts it as
// missing) or decoded (with the bytes read), and the codec's errors. A save stamps a copy and
// writes it whole. See EnvelopeFileStoreBase for files, threads and order.
#pragma once

#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "platform/core/kepttask.h"
#include "storage/cloud/storagelog.h"
#include "storage/cloud/ubiquitouscontainer.h"
#include "storage/stores/envelopefilestorebase.h"
#include "storage/stores/storefolderlock.h"
#include "storage/stores/unreadablestorefileerror.h"

namespace pq::storage {

template <class C>
concept FileEnvelopeCodec = std::copy_constructible<typename C::Envelope>
    && requires(const typename C::Envelope& envelope, typename C::Envelope& changing, const QByteArray& bytes,
                const QString& sourceId, platform::WallTime now) {
           { C::decode(bytes) } -> std::same_as<typename C::Envelope>;
           { C::encode(envelope) } -> std::same_as<QByteArray>;
           C::checkLoaded(envelope, sourceId);
           C::prepareForSave(changing, sourceId, now);
       };

template <class C>
concept MergingEnvelopeCodec = requires(const typename C::Envelope& envelope) {
    { C::merged(envelope, envelope) } -> std::same_as<typename C::Envelope>;
};

template <FileEnvelopeCodec Codec>
class EnvelopeFileStore : public EnvelopeFileStoreBase,
                          public std::enable_shared_from_this<EnvelopeFileStore<Codec>> {
public:
    using Envelope = typename Codec::Envelope;

    using EnvelopeFileStoreBase::EnvelopeFileStoreBase;

    platform::KeptTask<std::optional<Envelope>> load()
    {
        auto guard = co_await serialLock().lock();
        const QString path = co_await prepareLoad();
        const bool aware = ubiquityAware();
        const bool firstLocal = takeFirstLoad() && !aware;
        const QString source = sourceId();
        struct Loaded {
            std::optional<Envelope> envelope;
            QString skipped;
        };
        // The future is a named value: g++ 12 destroys the captures of a
        // lambda made inside a co_await expression twice. The result comes
        // through a pointer: a future hands out copies, and a large
        // envelope is not copied.
        auto reading = executor().submit([this, path, aware, firstLocal, source]() -> std::shared_ptr<Loaded> {
            if (firstLocal)
                removeLeftoverTemporary(path);
            if (!aware)
                noteKnownVersion();
            std::optional<Envelope> envelope;
            for (int attempt = 1;; ++attempt) {
                noteLoadedVersion(path);
                noteLoadRead();
                LoadRead read = readForLoad(path, aware);
                if (!read.bytes)
                    return std::make_shared<Loaded>(Loaded{std::nullopt, std::move(read.skipped)});
                try {
                    envelope.emplace(Codec::decode(*read.bytes));
                    break;
                } catch (const std::exception& error) {
                    // A synced copy that a sync client is still writing
                    // reads as cut short: one that changes soon after is
                    // read again, and only one that holds still is damaged.
                    if (aware && attempt < kUndecodableRereads && changesSoon(path))
                        continue;
                    if (aware && attempt == kUndecodableRereads && changesSoon(path))
                        return std::make_shared<Loaded>(
                            Loaded{std::nullopt, QString::fromLatin1(UbiquitousContainer::changedWhileReadMessage)});
                    throw UnreadableStoreFileError(UnreadableStoreFileError::Reason::undecodable, path,
                                                   QString::fromStdString(error.what()), std::move(*read.bytes));
                }
            }
            Codec::checkLoaded(*envelope, source);
            return std::make_shared<Loaded>(Loaded{std::move(envelope), QString()});
        });
        const std::shared_ptr<Loaded> loaded = co_await reading;
        notePassedOver(loaded->skipped);
        if (!loaded->skipped.isEmpty())
            noteSkipped(path, loaded->skipped);
        co_return std::move(loaded->envelope);
    }

    platform::KeptTask<> save(Envelope envelope)
    {
        co_await saveInPlace(envelope);
    }

    // save() that moves the caller's envelope through the write and back,
    // also when the write throws: it then holds what was written (stamped,
    // with what another process wrote merged in). A caller that writes it
    // elsewhere too holds no copy meanwhile. The envelope must outlive the
    // call.
    platform::KeptTask<> saveInPlace(Envelope& envelope)
    {
        auto guard = co_await serialLock().lock();
        const platform::WallTime now = environment().clock->wallNow();
        Codec::prepareForSave(envelope, sourceId(), now);
        auto held = std::make_shared<Envelope>(std::move(envelope));
        auto writing = executor().submit([this, held, now] {
            // One writer at a time per store folder: another process's write
            // is merged in, never written over.
            const StoreFolderLock::Holder hold =
                lockFolder().isEmpty() ? StoreFolderLock::Holder() : StoreFolderLock::acquire(lockFolder(), [this] {
                    logStorageInfo(qPrintable(QStringLiteral("Waiting for another Pelloquintar process to finish "
                                                             "with %1")
                                                  .arg(lockFolder())));
                });
            // A wait given up (the process quits) writes nothing over the
            // holder's files.
            if (!hold.isHeld() && hold.failure())
                throw std::runtime_error(hold.failure()->toStdString());
            if constexpr (MergingEnvelopeCodec<Codec>) {
                if (!lockFolder().isEmpty() && (changedSinceKnown() || mergeNotTakenIn()))
                    mergeWhatIsThere(*held, now);
            }
            writeBytes(Codec::encode(*held));
            if (!ubiquityAware())
                noteKnownVersion();
            // What this store wrote is what its caller holds.
            noteLoadedVersion(fileURL());
        });
        std::exception_ptr failure;
        try {
            co_await writing;
        } catch (...) {
            failure = std::current_exception();
        }
        envelope = std::move(*held);
        if (failure)
            std::rethrow_exception(failure);
    }

    // For the file the last load could not decode: writes the envelope
    // (stamped as a save stamps it) in its place and keeps the file itself as
    // "<file>.corrupt-<UTC stamp>"; gives that path. Both are on disk before
    // this returns; when the write fails, or the file changed since it was
    // read, nothing moves and the error is thrown. The envelope must outlive
    // the call and holds what was written after it.
    platform::KeptTask<QString> replaceKeepingAside(Envelope& envelope)
    {
        auto guard = co_await serialLock().lock();
        const platform::WallTime now = environment().clock->wallNow();
        Codec::prepareForSave(envelope, sourceId(), now);
        auto held = std::make_shared<Envelope>(std::move(envelope));
        const QString base = asideBase();
        auto writing = executor().submit([this, held, base] {
            const StoreFolderLock::Holder hold =
                lockFolder().isEmpty() ? StoreFolderLock::Holder() : StoreFolderLock::acquire(lockFolder());
            if (!hold.isHeld() && hold.failure())
                throw std::runtime_error(hold.failure()->toStdString());
            const QString aside = writeKeepingAside(Codec::encode(*held), base);
            if (!ubiquityAware())
                noteKnownVersion();
            noteLoadedVersion(fileURL());
            return aside;
        });
        std::exception_ptr failure;
        QString aside;
        try {
            aside = co_await writing;
        } catch (...) {
            failure = std::current_exception();
        }
        envelope = std::move(*held);
        if (failure)
            std::rethrow_exception(failure);
        co_return aside;
    }

private:
    // Executor only: the file as another process left it joins the envelope.
    void mergeWhatIsThere(Envelope& envelope, platform::WallTime now)
    {
        LoadRead read = readForLoad(fileURL(), false);
        if (!read.bytes)
            return;
        try {
            Envelope there = Codec::decode(*read.bytes);
            Codec::checkLoaded(there, sourceId());
            envelope = Codec::merged(envelope, there);
            Codec::prepareForSave(envelope, sourceId(), now);
            noteMergedOnSave();
            logStorageInfo(qPrintable(QStringLiteral("Merged what another process wrote to %1").arg(fileURL())));
        } catch (const std::exception&) {
            // Not this store's to merge: the dual store sets such a file
            // aside at its next load.
        }
    }
};

} // namespace pq::storage
