/*
 * Pins the exact English strings that the rails' free text functions build from a count, a scope
 * noun or a favourite flag. The first test runs one table of counts through seven functions, so a
 * changed wording shows up beside its neighbours. The other two vary the noun, the verb and the
 * flag, which the table holds fixed or leaves out. The functions keep no state between calls, so
 * the order of the checks carries no meaning.
 */
#include "ui/rails/railtexts.h"

#include <gtest/gtest.h>

namespace pq::ui::rails {
namespace {

// Zero, one, two and a large number are the counts where the wording can change. At 0 the scope
// line drops its number, the accessible names say "empty" and the help says there is nothing yet.
// At 1 the kept footer turns singular, and 5000 shows that digits are not grouped with a
// separator.
TEST(RailTexts, CountedTexts)
{
    struct Case {
        int count;
        const char* scope;
        const char* rejectedName;
        const char* keptName;
        const char* rejectedHelp;
        const char* keptHelp;
        const char* commitName;
        const char* keptFooter;
    };
    const Case cases[] = {
        {0, "In this group", "Rejected photos, empty", "Kept photos, empty", "No rejected photos in this group yet",
         "No kept photos in this group yet", "Remove 0 rejected photos", "0 kept photos in this group"},
        {1, "1 in this group", "Rejected photos, 1", "Kept photos, 1", "Browse rejected photos in this group",
         "Browse kept photos in this group", "Remove 1 rejected photos", "1 kept photo in this group"},
        {2, "2 in this group", "Rejected photos, 2", "Kept photos, 2", "Browse rejected photos in this group",
         "Browse kept photos in this group", "Remove 2 rejected photos", "2 kept photos in this group"},
        {5000, "5000 in this group", "Rejected photos, 5000", "Kept photos, 5000", "Browse rejected photos in this group",
         "Browse kept photos in this group", "Remove 5000 rejected photos", "5000 kept photos in this group"},
    };
    for (const Case& c : cases) {
        // Without the trace a failure would name the expression but not the row, since every row
        // runs the same seven checks.
        SCOPED_TRACE(c.count);
        EXPECT_EQ(railScopeLine(c.count, QStringLiteral("group")), QLatin1String(c.scope));
        EXPECT_EQ(rejectedRailAccessibleName(c.count), QLatin1String(c.rejectedName));
        EXPECT_EQ(keptRailAccessibleName(c.count), QLatin1String(c.keptName));
        EXPECT_EQ(rejectedHeaderHelp(c.count), QLatin1String(c.rejectedHelp));
        EXPECT_EQ(keptHeaderHelp(c.count), QLatin1String(c.keptHelp));
        EXPECT_EQ(commitAccessibleName(QStringLiteral("Remove"), c.count), QLatin1String(c.commitName));
        EXPECT_EQ(keptFooterText(c.count, QStringLiteral("group")), QLatin1String(c.keptFooter));
    }
}

TEST(RailTexts, TheScopeNounEndsTheLines)
{
    // The noun is an argument, so "stack" must replace "group" with the rest of the line
    // unchanged, for a count of zero as well.
    EXPECT_EQ(railScopeLine(0, QStringLiteral("stack")), QStringLiteral("In this stack"));
    EXPECT_EQ(railScopeLine(7, QStringLiteral("stack")), QStringLiteral("7 in this stack"));
    EXPECT_EQ(keptFooterText(1, QStringLiteral("stack")), QStringLiteral("1 kept photo in this stack"));
    EXPECT_EQ(commitAccessibleName(QStringLiteral("Move"), 3), QStringLiteral("Move 3 rejected photos"));
}

TEST(RailTexts, KeptMarksSayKeepOrFavourite)
{
    EXPECT_EQ(keptCellAccessibleName(true), QStringLiteral("Favorited photo"));
    EXPECT_EQ(keptCellAccessibleName(false), QStringLiteral("Kept photo"));
    EXPECT_EQ(keptUndoAccessibleName(true), QStringLiteral("Undo favorite"));
    EXPECT_EQ(keptUndoAccessibleName(false), QStringLiteral("Undo keep"));
}

} // namespace
} // namespace pq::ui::rails
