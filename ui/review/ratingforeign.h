// The review rating, for the screen's QML: Rating.Reject, Rating.Keep and
// Rating.Favorite are the values its controller takes and its model gives.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "decisions/rating.h"

namespace pq::ui::review::RatingForeign {
Q_NAMESPACE
QML_NAMED_ELEMENT(Rating)
QML_NAMESPACE_EXTENDED(pq::decisions)
} // namespace pq::ui::review::RatingForeign
