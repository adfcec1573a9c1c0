// The toolbar's words: the list filter's cycle, the axes a level offers
// with their symbols, and the view options' help.
#include <gtest/gtest.h>

#include "ui/list/listtoolbartexts.h"

using namespace pq;
using namespace pq::ui::list;

namespace {

// Checks the lookups of ListToolbarTexts, which turn the raw names of filters and axes into
// titles, symbols and help. The object is const in every test and the caller passes the current
// raw name in, so any state, such as the filter while cycling, stays with the caller. The lists of
// axes come from the same object and are fed back into its title and symbol lookups.
TEST(ListToolbarTexts, ThreePressesCycleTheFilterBackToItsStart)
{
    const ListToolbarTexts texts;
    // Nothing stored reads as the default.
    QString filter = QStringLiteral("");
    EXPECT_EQ(texts.filterTitle(filter), QStringLiteral("Duplicates and unranked"));
    QStringList titles;
    for (int press = 0; press < 3; ++press) {
        // Each result is the input of the next press, so the loop walks from everything to
        // duplicatesOnly to unranked.
        filter = texts.nextFilter(filter);
        titles << texts.filterTitle(filter);
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Everything including ranked"), QStringLiteral("Duplicates only"),
                                   QStringLiteral("Duplicates and unranked")}));
    // The cycle ends on the default's written-out name, which is the value a caller would then
    // store.
    EXPECT_EQ(filter, QStringLiteral("unranked"));
}

TEST(ListToolbarTexts, EachFilterHasItsSymbolAndHelp)
{
    const ListToolbarTexts texts;
    const struct {
        const char* raw;
        const char* symbol;
        // Just the beginning is compared, which is enough to tell the three helps apart. One text
        // is compared in full below the loop.
        const char* helpStart;
    } cases[] = {
        {"duplicatesOnly", "rectangle.stack.fill", "Duplicates only: automatic stacks"},
        {"unranked", "rectangle.grid.1x3", "Duplicates and unranked photos. Hides fully ranked groups"},
        {"everything", "circle.grid.2x2.topleft.checkmark.filled", "Showing everything, including ranked photos."},
    };
    for (const auto& c : cases) {
        const QString raw = QString::fromLatin1(c.raw);
        EXPECT_EQ(texts.filterSymbol(raw), QString::fromLatin1(c.symbol)) << c.raw;
        EXPECT_TRUE(texts.filterHelp(raw).startsWith(QString::fromLatin1(c.helpStart))) << c.raw;
    }
    EXPECT_EQ(texts.filterHelp(QStringLiteral("everything")),
              QStringLiteral("Showing everything, including ranked photos. Finished stacks tint Keep-green. Click "
                             "for duplicates only."));
}

// The order of the axes is part of the contract, so the root's list is compared whole.
TEST(ListToolbarTexts, TheRootOffersSevenAxesAndDeeperLevelsEight)
{
    const ListToolbarTexts texts;
    const QStringList root = texts.offeredAxes(true);
    const QStringList deeper = texts.offeredAxes(false);
    EXPECT_EQ(root, (QStringList{QStringLiteral("kitDefault"), QStringLiteral("year"), QStringLiteral("month"),
                                 QStringLiteral("day"), QStringLiteral("location"), QStringLiteral("country"),
                                 QStringLiteral("cameraModel")}));
    EXPECT_EQ(deeper.size(), 8);
    // City is the axis the root lacks. Index 6 places it after country and before the camera,
    // which moves to the last position.
    EXPECT_EQ(deeper.indexOf(QStringLiteral("city")), 6);
    QStringList titles;
    QStringList symbols;
    // Titles and symbols are collected in the order offered, so the two comparisons below check
    // the order of the deeper list along with the words. Raw names and titles can differ:
    // cameraModel reads "Camera" and kitDefault "Smart groups".
    for (const QString& axis : deeper) {
        titles << texts.axisTitle(axis);
        symbols << texts.axisSymbol(axis);
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Smart groups"), QStringLiteral("Year"), QStringLiteral("Month"),
                                   QStringLiteral("Day"), QStringLiteral("Location"), QStringLiteral("Country"),
                                   QStringLiteral("City"), QStringLiteral("Camera")}));
    EXPECT_EQ(symbols, (QStringList{QStringLiteral("sparkles"), QStringLiteral("calendar"),
                                    QStringLiteral("calendar.badge.clock"), QStringLiteral("calendar.day.timeline.left"),
                                    QStringLiteral("location"), QStringLiteral("globe"), QStringLiteral("building.2"),
                                    QStringLiteral("camera")}));
}

// The raw axis name goes in and its title appears in the parentheses, so "kitDefault" itself must
// not show up in the help.
TEST(ListToolbarTexts, TheOptionsHelpNamesTheAxis)
{
    const ListToolbarTexts texts;
    EXPECT_EQ(texts.optionsHelp(QStringLiteral("month")),
              QStringLiteral("View options: group by (Month), sort order, thumbnail size, Settings"));
    EXPECT_EQ(texts.optionsHelp(QStringLiteral("kitDefault")),
              QStringLiteral("View options: group by (Smart groups), sort order, thumbnail size, Settings"));
}

} // namespace
