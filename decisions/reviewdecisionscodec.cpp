#include "decisions/reviewdecisionscodec.h"

#include <chrono>
#include <string_view>

#include "decisions/reviewdecisionsstoreerror.h"

namespace pq::decisions {

ReviewDecisionsEnvelope ReviewDecisionsCodec::decode(const QByteArray& bytes)
{
    return ReviewDecisionsEnvelope::decoded(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QByteArray ReviewDecisionsCodec::encode(const ReviewDecisionsEnvelope& envelope)
{
    return QByteArray::fromStdString(envelope.encoded());
}

void ReviewDecisionsCodec::checkLoaded(const ReviewDecisionsEnvelope& envelope, const QString& sourceId)
{
    if (envelope.sourceId != sourceId.toStdString())
        throw ReviewDecisionsStoreError::sourceMismatch(sourceId, QString::fromStdString(envelope.sourceId));
    if (envelope.schemaVersion != ReviewDecisionsEnvelope::currentSchemaVersion)
        throw ReviewDecisionsStoreError::incompatibleSchema(envelope.schemaVersion);
}

void ReviewDecisionsCodec::prepareForSave(ReviewDecisionsEnvelope& envelope, const QString& sourceId,
                                          platform::WallTime now)
{
    envelope.schemaVersion = ReviewDecisionsEnvelope::currentSchemaVersion;
    envelope.sourceId = sourceId.toStdString();
    envelope.updatedAt = kit::Date{std::chrono::duration<double>(now.time_since_epoch()).count()};
}

bool ReviewDecisionsCodec::isValid(const ReviewDecisionsEnvelope& envelope, const QString& sourceId)
{
    return envelope.sourceId == sourceId.toStdString()
        && envelope.schemaVersion == ReviewDecisionsEnvelope::currentSchemaVersion;
}

ReviewDecisionsEnvelope ReviewDecisionsCodec::merged(const ReviewDecisionsEnvelope& local,
                                                     const ReviewDecisionsEnvelope& cloud)
{
    return mergeReviewDecisionEnvelopes(local, cloud);
}

const char* ReviewDecisionsCodec::attachedLogLine()
{
    return "Dual review-decisions iCloud attached";
}

} // namespace pq::decisions
