// A photo's review rating, as C++ and QML name it. The files and the
// analysis record keep their own numbers (-1 reject, 0 keep, 1 favourite):
// ratingFromStored() and storedRating() convert at their edge, and a live
// decision holds a DecisionRating, which keeps a number this build does not
// know as it was read.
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
constexpr std::optional<Rating> ratingFromStored(int stored)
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
constexpr int storedRating(Rating rating)
{
    return rating == Rating::Reject ? -1 : rating == Rating::Favorite ? 1 : 0;
}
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

// A decision's rating as a decisions file holds it: one of the three, or a
// number this build does not know (a newer one wrote it), kept as read so
// that it is written back unchanged. An unknown rating is neither rejected
// nor kept: it puts the photo in no list and gives it no flags.
class DecisionRating {
public:
    // Keep.
    constexpr DecisionRating() = default;
    constexpr DecisionRating(Rating rating) // NOLINT(google-explicit-constructor)
        : m_stored(storedRating(rating))
    {
    }
    // The file's number, whatever it is.
    static constexpr DecisionRating fromStored(int stored)
    {
        DecisionRating rating;
        rating.m_stored = stored;
        return rating;
    }

    // The number the files keep.
    constexpr int stored() const { return m_stored; }
    // Nothing for a rating this build does not know.
    constexpr std::optional<Rating> known() const { return ratingFromStored(m_stored); }
    constexpr bool isKnown() const { return m_stored >= -1 && m_stored <= 1; }
    constexpr bool isRejected() const { return m_stored == -1; }
    // Kept or favourite.
    constexpr bool isKept() const { return m_stored == 0 || m_stored == 1; }
    constexpr bool isFavorite() const { return m_stored == 1; }

    constexpr bool operator==(const DecisionRating&) const = default;

private:
    int m_stored = 0;
};

} // namespace pq::decisions
