/*
 * Checks the texts and badges of a row in the browser list, and the header and the cap computed
 * over a whole list. RowState holds the fields a subtitle depends on, rowWith turns it into a
 * BrowserRow, and tables of cases compare the exact string returned. The Cell functions are called
 * directly on plain values, with no view or model, so the cases share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "support/listfixtures.h"
#include "ui/browser/sidebaroutlinemodel.h"
#include "ui/list/browserrowcell.h"

using namespace pq;
using namespace pq::ui::list;
using namespace pq::ui::list::test;
using kit::BrowserRow;
namespace Cell = pq::ui::list::BrowserRowCell;

namespace {

// Defaults describe an idle group of four photos, so a case names just the fields that set it
// apart.
struct RowState {
    BrowserRow::Kind kind = BrowserRow::Kind::group;
    std::int64_t members = 4;
    std::int64_t recoverable = 0;
    bool duplicates = false;
    bool pending = false;
    bool analyzing = false;
    std::int64_t done = 0;
    std::int64_t total = 0;
    bool manual = false;
};

BrowserRow rowWith(const RowState& s)
{
    BrowserRow r = row("r", s.kind);
    r.memberCount = s.members;
    r.recoverableCount = s.recoverable;
    r.isDuplicateContent = s.duplicates;
    r.isPendingScan = s.pending;
    r.isActivelyAnalyzing = s.analyzing;
    r.analyzingDone = s.done;
    r.analyzingTotal = s.total;
    r.offersManualReview = s.manual;
    return r;
}

BrowserRow ofKind(BrowserRow::Kind kind)
{
    return row(kind == BrowserRow::Kind::group ? "g" : "s", kind);
}

} // namespace

TEST(BrowserRowCell, CountTexts)
{
    EXPECT_EQ(Cell::photoCountText(0), "0 photos");
    EXPECT_EQ(Cell::photoCountText(1), "1 photo");
    EXPECT_EQ(Cell::photoCountText(12), "12 photos");
    EXPECT_EQ(Cell::duplicateText(5, 3), "5 photos \u00b7 3 duplicates");
    EXPECT_EQ(Cell::duplicateText(2, 1), "2 photos \u00b7 1 duplicate");
    EXPECT_EQ(Cell::duplicateText(1, 0), "1 photo \u00b7 0 duplicates");
    EXPECT_EQ(Cell::duplicateText(10000, 2000), "10000 photos \u00b7 2000 duplicates");
}

TEST(BrowserRowCell, SubtitleTakesTheFirstRuleThatMatches)
{
    using K = BrowserRow::Kind;
    // Says 2 of 4 while the row in the live case counts 1 of 4, so a match proves that the passed
    // text wins over the row's own counters.
    const std::optional<std::string> live = "4 photos \u00b7 analyzing 2 of 4";
    struct Case {
        const char* name;
        RowState row;
        // Second argument of subtitle: with true, a pending row ends in "click to analyze" instead
        // of "waiting to analyze".
        bool analyze;
        std::optional<std::string> live;
        std::string expected;
    };
    // The order of the rules shows where a row fits several: a singleton ignores its manual flag
    // and the live text, manual review beats both a stack's duplicates and a running analysis, and
    // duplicates beat the click hint. A recoverable count of 2 on a group without the duplicates
    // flag is not mentioned.
    const std::vector<Case> cases{
        {"single photo", {.kind = K::singleton, .members = 1, .manual = true}, true, live, "Single photo"},
        {"manual stack", {.kind = K::stack, .members = 3, .recoverable = 2, .manual = true}, false, {},
         "3 photos \u00b7 Review as stack"},
        {"stack with duplicates", {.kind = K::stack, .members = 5, .recoverable = 3}, false, {},
         "5 photos \u00b7 3 duplicates"},
        {"stack without", {.kind = K::stack, .members = 1}, false, {}, "1 photos"},
        {"manual group, even under analysis",
         {.members = 1, .pending = true, .analyzing = true, .total = 1, .manual = true}, true, live,
         "No automatic duplicates \u00b7 1 photo \u00b7 Review as stack"},
        {"live detail", {.pending = true, .analyzing = true, .done = 1, .total = 4}, false, live, *live},
        {"analysing with a total", {.pending = true, .analyzing = true, .done = 2, .total = 9}, false, {},
         "4 photos \u00b7 analyzing 2 of 9"},
        {"analysing with total 0", {.members = 1, .pending = true, .analyzing = true}, false, {},
         "1 photo \u00b7 analyzing\u2026"},
        {"pending, a click analyses", {.members = 1, .pending = true}, true, {}, "1 photos \u00b7 click to analyze"},
        {"pending", {.pending = true}, false, {}, "4 photos \u00b7 waiting to analyze"},
        {"duplicates", {.recoverable = 3, .duplicates = true}, true, {}, "4 photos \u00b7 3 duplicates"},
        {"one photo, also when tapping analyses", {.members = 1}, true, {}, "1 photo"},
        {"a click analyses", {.recoverable = 2}, true, {}, "4 photos \u00b7 click to analyze"},
        {"plain", {.recoverable = 2}, false, {}, "4 photos"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cell::subtitle(rowWith(c.row), c.analyze, c.live), c.expected) << c.name;
}

TEST(BrowserRowCell, AccessibilityLabelAndTrailingBadge)
{
    BrowserRow r = rowWith({.manual = true});
    r.title = "May 3, 2026";
    EXPECT_EQ(Cell::accessibilityLabel(r, "4 photos"), "May 3, 2026, 4 photos");
    // The flag outranks the row: the same manual-review row shows fullyRanked with true and
    // manualReview with false.
    EXPECT_EQ(Cell::trailingBadge(r, true), Cell::TrailingBadge::fullyRanked);
    EXPECT_EQ(Cell::trailingBadge(r, false), Cell::TrailingBadge::manualReview);
    EXPECT_EQ(Cell::trailingBadge(rowWith({}), false), Cell::TrailingBadge::none);
}

TEST(BrowserRowCell, CountBadgeOnStackCoversOnly)
{
    const BrowserRow stackRow = ofKind(BrowserRow::Kind::stack);
    EXPECT_TRUE(Cell::showsCountBadge(stackRow, 3));
    // The minis are not simply the count: 3 gives 2, while 6 gives 3 and both 0 and 1 give none.
    EXPECT_EQ(Cell::countBadgeMinis(3), 2u);
    EXPECT_FALSE(Cell::showsCountBadge(stackRow, 0));
    EXPECT_FALSE(Cell::showsCountBadge(ofKind(BrowserRow::Kind::group), 3));
    EXPECT_FALSE(Cell::showsCountBadge(ofKind(BrowserRow::Kind::singleton), 1));
    EXPECT_EQ(Cell::countBadgeMinis(0), 0u);
    EXPECT_EQ(Cell::countBadgeMinis(1), 0u);
    EXPECT_EQ(Cell::countBadgeMinis(6), 3u);
}

TEST(BrowserRowCell, SectionTitle)
{
    using K = BrowserRow::Kind;
    // Arguments run groups, stacks, singles, but the list is filled stacks first; read rows(2, 0,
    // 5) as two groups and five single photos.
    auto rows = [](int groups, int stacks, int singles) {
        std::vector<BrowserRow> out;
        for (int i = 0; i < stacks; ++i)
            out.push_back(ofKind(K::stack));
        for (int i = 0; i < groups; ++i)
            out.push_back(ofKind(K::group));
        for (int i = 0; i < singles; ++i)
            out.push_back(ofKind(K::singleton));
        return out;
    };
    struct Case {
        std::vector<BrowserRow> rows;
        // Photo total handed to sectionTitle. Single photos in the list take precedence: two
        // groups and five singles with 40 here read "5 photos". Stacks without singles use this
        // total, where 0 drops the photo part, and groups alone leave it out.
        std::int64_t photos;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{}, 40, "0 items"},
        {rows(1, 0, 0), 40, "1 group"},
        {rows(7, 0, 0), 40, "7 groups"},
        {rows(0, 3, 0), 40, "40 photos \u00b7 3 duplicate stacks"},
        {rows(2, 0, 5), 40, "5 photos \u00b7 2 groups"},
        {rows(0, 1, 0), 1, "1 photo \u00b7 1 duplicate stack"},
        {rows(0, 2, 0), 0, "2 duplicate stacks"},
        {rows(1, 1, 1), 9, "1 photo \u00b7 1 duplicate stack \u00b7 1 group"},
        {rows(0, 0, 3), 0, "3 photos"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cell::sectionTitle(c.rows, c.photos), c.expected);
}

// The list ends its header with the very words of the folder's sidebar row.
TEST(BrowserRowCell, UnreadableFilesAreSaidInTheSidebarsWords)
{
    const std::vector<BrowserRow> groups{row("a", BrowserRow::Kind::group), row("b", BrowserRow::Kind::group)};
    EXPECT_EQ(Cell::sectionTitle(groups, 12, 0), "2 groups");
    for (const int count : {1, 2, 5}) {
        SCOPED_TRACE(count);
        // Taken from the sidebar's own function, so changing the words in one place alone fails
        // here; the next check also pins the text itself, singular and plural.
        const std::string words = ui::browser::SidebarOutlineModel::unreadableText(count).toStdString();
        EXPECT_EQ(words, count == 1 ? "1 file couldn\u2019t be read" : std::to_string(count) + " files couldn\u2019t be read");
        EXPECT_EQ(Cell::unreadableFilesText(count), " \u00b7 " + words);
        EXPECT_EQ(Cell::sectionTitle(groups, 12, count), "2 groups \u00b7 " + words);
    }
    EXPECT_EQ(Cell::unreadableFilesText(0), "");
}

TEST(BrowserRowCell, CapSingletonsMovesTheKeptSinglePhotosBehindTheOtherRows)
{
    auto interleaved = [](int singles) {
        std::vector<BrowserRow> out;
        for (int i = 0; i < singles; ++i) {
            // A stack goes before singles 0, 15, 30 and 45, so 60 singles make 64 rows.
            if (i % 15 == 0)
                out.push_back(row("stack" + std::to_string(i / 15), BrowserRow::Kind::stack));
            out.push_back(row("single" + std::to_string(i), BrowserRow::Kind::singleton));
        }
        return out;
    };
    const auto sixty = interleaved(60);
    ASSERT_EQ(sixty.size(), 64u);
    std::vector<std::string> expected{"stack0", "stack1", "stack2", "stack3"};
    for (int i = 0; i < 48; ++i)
        expected.push_back("single" + std::to_string(i));
    // Above the limit the stacks come first and the first 48 singles follow in their old order;
    // single48 to single59 are dropped.
    EXPECT_EQ(idsOf(Cell::capSingletons(sixty, Cell::singletonLimit)), expected);

    const auto fortyEight = interleaved(48);
    // Exactly at the limit nothing is dropped, and the stacks stay interleaved with the singles
    // instead of moving to the front.
    EXPECT_EQ(Cell::capSingletons(fortyEight, 48), fortyEight);
    // A negative limit means no cap, in contrast to 0 below, which drops the single photos and
    // keeps the stacks.
    EXPECT_EQ(Cell::capSingletons(sixty, -1), sixty);
    EXPECT_EQ(idsOf(Cell::capSingletons(sixty, 0)), (std::vector<std::string>{"stack0", "stack1", "stack2", "stack3"}));
}
