// One rating given in a review that can be taken back: which stack of the
// review it was given in, which photo, what it had before and what it got.
// A plain value, any thread.
#pragma once

#include <optional>
#include <string>

#include "decisions/rating.h"

namespace pq::session {

struct RatingUndoEntry {
    // The id of the review's queue item of the photo's stack.
    std::string stackItemID;
    std::string assetURI;
    // Absent when the photo was unrated.
    std::optional<decisions::Rating> previousRating;
    decisions::Rating appliedRating = decisions::Rating::Keep;

    bool operator==(const RatingUndoEntry&) const = default;
};

} // namespace pq::session
