// How the review-decision stores read and write "review-decisions.json":
// the envelope's JSON form, the source and version tests of a load, the
// stamps of a save, which copies a dual load uses, and their merge.
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "decisions/reviewdecisionsenvelope.h"
#include "platform/core/clock.h"

namespace pq::decisions {

struct ReviewDecisionsCodec {
    using Envelope = ReviewDecisionsEnvelope;

    // Throws storage::StoreJsonError. Unsound entries are dropped, with a
    // log line.
    static ReviewDecisionsEnvelope decode(const QByteArray& bytes);
    static QByteArray encode(const ReviewDecisionsEnvelope& envelope);
    // Throws ReviewDecisionsStoreError: the source is tested before the
    // version.
    static void checkLoaded(const ReviewDecisionsEnvelope& envelope, const QString& sourceId);
    // The current version, the store's source and the save's time.
    static void prepareForSave(ReviewDecisionsEnvelope& envelope, const QString& sourceId, platform::WallTime now);
    static bool isValid(const ReviewDecisionsEnvelope& envelope, const QString& sourceId);
    static ReviewDecisionsEnvelope merged(const ReviewDecisionsEnvelope& local, const ReviewDecisionsEnvelope& cloud);
    // What a file that does not decode still holds whole
    // (salvageReviewDecisions).
    static std::optional<ReviewDecisionsEnvelope> salvage(const QByteArray& bytes, const QString& sourceId);
    static const char* attachedLogLine();
};

} // namespace pq::decisions
