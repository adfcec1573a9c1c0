// The review rating, for the screen's QML: Rating.Reject, Rating.Keep and
// Rating.Favorite are the values its controller takes and its model gives.
// And the review's undo history, which the session keeps.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "decisions/rating.h"
#include "session/ratingundostack.h"

namespace pq::ui::review::RatingForeign {
Q_NAMESPACE
QML_NAMED_ELEMENT(Rating)
QML_NAMESPACE_EXTENDED(pq::decisions)
} // namespace pq::ui::review::RatingForeign

namespace pq::ui::review {

struct RatingUndoStackForeign {
    Q_GADGET
    QML_FOREIGN(pq::session::RatingUndoStack)
    QML_NAMED_ELEMENT(RatingUndoStack)
    QML_UNCREATABLE("The undo stack belongs to a review queue.")
};

} // namespace pq::ui::review
