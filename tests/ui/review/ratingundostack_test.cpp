/*
 * Checks the bounded undo history of ratings: entries come back newest first, the oldest falls out
 * once the stack is full, and canUndoChanged fires when the stack turns from empty to filled or
 * back, not on every push and pop. Each test starts with an empty stack. Numbered entries come
 * from entry(), while the tests about one photo name their URIs by hand.
 */
#include "ui/review/ratingundostack.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pq::ui::review {
namespace {

using decisions::Rating;

RatingUndoEntry entry(int n, const std::string& uri = {})
{
    // With n from 0 up, n % 3 - 1 stays within -1 to 1. entry(2) is stack-2, photo-2, no earlier
    // rating and stored rating 1; entry(21) is stack-0, photo-21, Keep before and stored rating
    // -1.
    return RatingUndoEntry{"stack-" + std::to_string(n % 3), uri.empty() ? "photo-" + std::to_string(n) : uri,
                           n % 2 ? std::optional(Rating::Keep) : std::nullopt,
                           *decisions::ratingFromStored(n % 3 - 1)};
}

class RatingUndoStackTest : public ::testing::Test {
protected:
    RatingUndoStack stack;
    // Declared after stack, because members are built in that order and the spy needs a live
    // sender.
    QSignalSpy published{&stack, &RatingUndoStack::canUndoChanged};
};

TEST_F(RatingUndoStackTest, KeepsTheLastTwentyAndPublishesOnlyRealChanges)
{
    for (int n = 1; n <= 21; ++n)
        stack.pushRating(entry(n));
    // The 21st push dropped entry(1), and the first push alone turned canUndo.
    ASSERT_EQ(stack.entries().size(), RatingUndoStack::capacity);
    EXPECT_EQ(stack.entries().front(), entry(2));
    EXPECT_TRUE(stack.canUndo());
    EXPECT_EQ(published.count(), 1);

    EXPECT_EQ(stack.popRating(), entry(21));
    EXPECT_EQ(stack.popRating(), entry(20));
    EXPECT_EQ(published.count(), 1);
    while (stack.entries().size() > 1)
        stack.popRating();
    EXPECT_EQ(stack.popRating(), entry(2));
    EXPECT_FALSE(stack.canUndo());
    EXPECT_EQ(published.count(), 2);
}

TEST_F(RatingUndoStackTest, PopOnEmptyChangesNothing)
{
    EXPECT_EQ(stack.popRating(), std::nullopt);
    EXPECT_FALSE(stack.canUndo());
    EXPECT_EQ(published.count(), 0);
}

TEST_F(RatingUndoStackTest, RatingOnePhotoTwiceUndoesBothInTurn)
{
    const RatingUndoEntry first{"s", "a", std::nullopt, Rating::Reject};
    const RatingUndoEntry second{"s", "a", Rating::Reject, Rating::Favorite};
    stack.pushRating(first);
    stack.pushRating(second);
    EXPECT_EQ(stack.entries(), (std::vector<RatingUndoEntry>{first, second}));
    EXPECT_EQ(stack.popRating(), second);
    EXPECT_EQ(stack.popRating(), first);
}

TEST_F(RatingUndoStackTest, RemoveRatingsTable)
{
    struct Case {
        const char* name;
        std::vector<std::string> pushed;
        std::string removed;
        std::vector<std::string> left;
        bool canUndo;
        int publications; // after the pushes
    };
    const Case cases[] = {
        {"unknown uri", {"a", "b"}, "z", {"a", "b"}, true, 0},
        {"on empty", {}, "a", {}, false, 0},
        {"leaves others in order", {"a", "b", "a", "c"}, "a", {"b", "c"}, true, 0},
        {"removes the last entries", {"a", "a"}, "a", {}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RatingUndoStack s;
        for (const auto& uri : c.pushed)
            s.pushRating(RatingUndoEntry{"s", uri, std::nullopt, Rating::Keep});
        // Made after the pushes, so their signal is not counted; the last row removes two entries
        // but empties the stack once, hence 1.
        QSignalSpy spy(&s, &RatingUndoStack::canUndoChanged);
        s.removeRatings(c.removed);
        std::vector<std::string> left;
        for (const auto& e : s.entries())
            left.push_back(e.assetURI);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(s.canUndo(), c.canUndo);
        EXPECT_EQ(spy.count(), c.publications);
    }
}

} // namespace
} // namespace pq::ui::review
