// How the dedup cache stores read and write "dedup-cache.json": the
// envelope's JSON form, the source test of a load, the stamps of a save,
// which copies a dual load uses, and their merge.
#pragma once

#include <QByteArray>
#include <QString>

#include "platform/core/clock.h"
#include "storage/dedup/dedupcacheenvelope.h"

namespace pq::storage {

struct DedupCacheCodec {
    using Envelope = DedupCacheEnvelope;

    // Throws StoreJsonError. Unsound groups are dropped, with a log line.
    static DedupCacheEnvelope decode(const QByteArray& bytes);
    static QByteArray encode(const DedupCacheEnvelope& envelope);
    // Throws DedupResultStoreError (sourceMismatch) for another source's
    // file. No version is tested here; the dual load tests them.
    static void checkLoaded(const DedupCacheEnvelope& envelope, const QString& sourceId);
    // The store's source and the save's time; nothing else changes.
    static void prepareForSave(DedupCacheEnvelope& envelope, const QString& sourceId, platform::WallTime now);
    // Current stamps and this source.
    static bool isValid(const DedupCacheEnvelope& envelope, const QString& sourceId);
    static DedupCacheEnvelope merged(const DedupCacheEnvelope& local, const DedupCacheEnvelope& cloud);
    static const char* attachedLogLine();
};

} // namespace pq::storage
