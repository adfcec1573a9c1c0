/*
 * Turns stored bytes into a review-decisions envelope and back, and holds the rules around that
 * step. A load goes through decode() and then checkLoaded(), which throws on a mismatch where
 * isValid() only answers false. A save needs prepareForSave() before encode(), since encode()
 * writes the stamps as they stand. Nothing is kept between calls.
 */
#include "decisions/reviewdecisionscodec.h"

#include <chrono>
#include <string_view>

#include "decisions/reviewdecisionssalvage.h"
#include "decisions/reviewdecisionsstoreerror.h"

#include <QLoggingCategory>

namespace pq::decisions {

namespace {

Q_LOGGING_CATEGORY(decisionsLog, "pq.decisions")

} // namespace

ReviewDecisionsEnvelope ReviewDecisionsCodec::decode(const QByteArray& bytes)
{
    auto envelope =
        ReviewDecisionsEnvelope::decoded(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // A synced file is another machine's word, or a damaged one: entries
    // this system could not have written never reach the store or a merge.
    if (const std::size_t dropped = envelope.dropUnsoundEntries())
        qCWarning(decisionsLog, "Review decisions entries dropped at load: %zu unsound", dropped);
    return envelope;
}

QByteArray ReviewDecisionsCodec::encode(const ReviewDecisionsEnvelope& envelope)
{
    return envelope.encodedBytes();
}

void ReviewDecisionsCodec::checkLoaded(const ReviewDecisionsEnvelope& envelope, const QString& sourceId)
{
    // An exact comparison: an envelope with an empty source fails too, unless the store's own is
    // empty.
    if (envelope.sourceId != sourceId.toStdString())
        throw ReviewDecisionsStoreError::sourceMismatch(sourceId, QString::fromStdString(envelope.sourceId));
    // Newer versions are refused just as older ones are.
    if (envelope.schemaVersion != ReviewDecisionsEnvelope::currentSchemaVersion)
        throw ReviewDecisionsStoreError::incompatibleSchema(envelope.schemaVersion);
}

// Changes the envelope in place; deviceId and seqCounter stay as the caller set them.
void ReviewDecisionsCodec::prepareForSave(ReviewDecisionsEnvelope& envelope, const QString& sourceId,
                                          platform::WallTime now)
{
    envelope.schemaVersion = ReviewDecisionsEnvelope::currentSchemaVersion;
    envelope.sourceId = sourceId.toStdString();
    // Fractions of a second survive here: 1500 ms after the epoch becomes 1.5.
    envelope.updatedAt = kit::Date{std::chrono::duration<double>(now.time_since_epoch()).count()};
}

// Keep these two tests in step with checkLoaded().
bool ReviewDecisionsCodec::isValid(const ReviewDecisionsEnvelope& envelope, const QString& sourceId)
{
    return envelope.sourceId == sourceId.toStdString()
        && envelope.schemaVersion == ReviewDecisionsEnvelope::currentSchemaVersion;
}

ReviewDecisionsEnvelope ReviewDecisionsCodec::merged(const ReviewDecisionsEnvelope& local,
                                                     const ReviewDecisionsEnvelope& cloud)
{
    // Argument order matters: on equal times the local deviceId and, if device identifiers tie
    // too, the local stack record stay. Sources are not compared; a non-empty local one wins.
    return mergeReviewDecisionEnvelopes(local, cloud);
}

std::optional<ReviewDecisionsEnvelope> ReviewDecisionsCodec::salvage(const QByteArray& bytes, const QString& sourceId)
{
    return salvageReviewDecisions(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                  sourceId.toStdString());
}

const char* ReviewDecisionsCodec::attachedLogLine()
{
    return "Dual review-decisions iCloud attached";
}

} // namespace pq::decisions
