/*
 * Extends the two rating conversions to optional values: an absent input stays absent, without
 * becoming a keep.
 */
#include "decisions/rating.h"

namespace pq::decisions {

std::optional<Rating> ratingFromStored(std::optional<int> stored)
{
    return stored ? ratingFromStored(*stored) : std::nullopt;
}

std::optional<int> storedRating(std::optional<Rating> rating)
{
    return rating ? std::optional(storedRating(*rating)) : std::nullopt;
}

} // namespace pq::decisions
