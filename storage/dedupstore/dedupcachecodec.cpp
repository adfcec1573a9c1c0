/*
 * Turns the bytes of a dedup cache into an envelope and back, and supplies the source check, the
 * save stamps and the merge around that. The source id that prepareForSave stamps is the one
 * checkLoaded compares. No state is kept here: each method works on the envelope it is handed, and
 * DedupCacheEnvelope does the parsing, validity test and merging.
 */
#include "storage/dedupstore/dedupcachecodec.h"

#include <chrono>
#include <string>
#include <string_view>

#include "kit/textkey.h"
#include "storage/cloud/dedupresultstoreerror.h"
#include "storage/cloud/storagelog.h"

namespace pq::storage {

DedupCacheEnvelope DedupCacheCodec::decode(const QByteArray& bytes)
{
    // The view borrows the bytes and carries their length, so a zero byte inside a damaged file
    // does not cut the text short.
    auto envelope =
        DedupCacheEnvelope::decoded(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // A synced file is another machine's word, or a damaged one: groups this
    // system could not have written never reach the cache or a merge.
    if (const std::size_t dropped = envelope.dropUnsoundGroups())
        logStorageWarning("Dedup cache groups dropped at load", (std::to_string(dropped) + " unsound").c_str());
    return envelope;
}

QByteArray DedupCacheCodec::encode(const DedupCacheEnvelope& envelope)
{
    return QByteArray::fromStdString(envelope.encoded());
}

void DedupCacheCodec::checkLoaded(const DedupCacheEnvelope& envelope, const QString& sourceId)
{
    if (!kit::textsEqual(envelope.sourceId, sourceId.toStdString()))
        throw DedupResultStoreError::sourceMismatch(sourceId, QString::fromStdString(envelope.sourceId));
}

// Changes the caller's envelope in place, so the stamps reach the file only when this runs before
// encode.
void DedupCacheCodec::prepareForSave(DedupCacheEnvelope& envelope, const QString& sourceId, platform::WallTime now)
{
    envelope.sourceId = sourceId.toStdString();
    // Seconds as a double keep the fraction: 1500 ms after the epoch become 1.5.
    envelope.updatedAt = kit::Date{std::chrono::duration<double>(now.time_since_epoch()).count()};
}

bool DedupCacheCodec::isValid(const DedupCacheEnvelope& envelope, const QString& sourceId)
{
    return envelope.isUsable(sourceId.toStdString());
}

DedupCacheEnvelope DedupCacheCodec::merged(const DedupCacheEnvelope& local, const DedupCacheEnvelope& cloud)
{
    return DedupCacheEnvelope::merged(local, cloud);
}

const char* DedupCacheCodec::attachedLogLine()
{
    return "Dual dedup-cache iCloud attached";
}

} // namespace pq::storage
