// The review's undo history, as the screen's code names it; QML knows it as
// RatingUndoStack (ratingforeign.h).
#pragma once

#include "session/ratingundostack.h"

namespace pq::ui::review {

using session::RatingUndoStack;

} // namespace pq::ui::review
