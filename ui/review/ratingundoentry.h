// The review's undo entries, as the screen's code names them.
#pragma once

#include "session/ratingundoentry.h"

namespace pq::ui::review {

using session::RatingUndoEntry;

} // namespace pq::ui::review
