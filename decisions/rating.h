// A photo's review rating, as C++ and QML name it. The files and the
// analysis record keep their own numbers (-1 reject, 0 keep, 1 favourite):
// ratingFromStored() and storedRating() convert at their edge.
//
// Threads: plain values and pure functions, any thread.
#pragma once

#include <optional>

#include <QObject>

namespace pq::decisions {

Q_NAMESPACE

// Capitalised, as QML reaches enum values only by such names.
enum class Rating {
    Reject,
    Keep,
    // Kept, and the user's favourite.
    Favorite,
};
Q_ENUM_NS(Rating)

// Nothing for a number that names no rating.
std::optional<Rating> ratingFromStored(int stored);
int storedRating(Rating rating);
std::optional<Rating> ratingFromStored(std::optional<int> stored);
std::optional<int> storedRating(std::optional<Rating> rating);

// One of the three values (QML may pass any number).
constexpr bool isRating(Rating rating)
{
    return rating == Rating::Reject || rating == Rating::Keep || rating == Rating::Favorite;
}

// Kept or favourite.
constexpr bool isKept(Rating rating)
{
    return rating != Rating::Reject;
}

} // namespace pq::decisions
