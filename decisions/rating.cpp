#include "decisions/rating.h"

namespace pq::decisions {

std::optional<Rating> ratingFromStored(int stored)
{
    switch (stored) {
    case -1:
        return Rating::Reject;
    case 0:
        return Rating::Keep;
    case 1:
        return Rating::Favorite;
    default:
        return std::nullopt;
    }
}

int storedRating(Rating rating)
{
    switch (rating) {
    case Rating::Reject:
        return -1;
    case Rating::Keep:
        return 0;
    case Rating::Favorite:
        return 1;
    }
    return 0;
}

std::optional<Rating> ratingFromStored(std::optional<int> stored)
{
    return stored ? ratingFromStored(*stored) : std::nullopt;
}

std::optional<int> storedRating(std::optional<Rating> rating)
{
    return rating ? std::optional(storedRating(*rating)) : std::nullopt;
}

} // namespace pq::decisions
