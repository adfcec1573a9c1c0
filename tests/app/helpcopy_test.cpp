/*
 * Pins the explainer texts as the user reads them: the library pages, the folder pages and the
 * variant lists handed to QML. Pages are looked up by index, so their order is part of what is
 * fixed here. The folder pages are held against the library ones: titles, symbols and rows must
 * agree, while the bodies must not name places that only a photo library has. A change of wording
 * has to be made in these expectations too.
 */
#include <gtest/gtest.h>

#include "app/helpcopy.h"
#include "app/helpcopytexts.h"

namespace {

using namespace pq::app;

TEST(HelpCopy, FourPagesInOrderWithTheirSymbolsAndTitles)
{
    // A reference, not a copy, since the last check compares addresses.
    const auto& pages = HelpCopy::explainerPages();
    // Stops the test here on another count: the loop runs over the pages, and a fifth one would
    // read past the end of the expected list.
    ASSERT_EQ(pages.size(), 4u);
    const std::vector<std::pair<QString, QString>> expected{
        {QStringLiteral("rectangle.stack"), QStringLiteral("Find bursts")},
        {QStringLiteral("line.3.horizontal.decrease.circle"), QStringLiteral("Filter the list")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("Keep the best")},
        {QStringLiteral("trash"), QStringLiteral("Commit when ready")},
    };
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].systemImage, expected[i].first) << i;
        EXPECT_EQ(pages[i].title, expected[i].second) << i;
    }
    // Made once and kept.
    EXPECT_EQ(&HelpCopy::explainerPages(), &pages);
}

TEST(HelpCopy, OnlyTheFilterPageHasRowsAndTheyNameTheThreeFilterStates)
{
    const auto& pages = HelpCopy::explainerPages();
    EXPECT_TRUE(pages[0].rows.empty());
    EXPECT_TRUE(pages[2].rows.empty());
    EXPECT_TRUE(pages[3].rows.empty());
    const std::vector<HelpCopy::ExplainerRow> rows{
        {QStringLiteral("rectangle.stack.fill"), QStringLiteral("Duplicates only")},
        {QStringLiteral("rectangle.grid.1x3"), QStringLiteral("Duplicates and unranked (default)")},
        {QStringLiteral("circle.grid.2x2.topleft.checkmark.filled"), QStringLiteral("Everything, including ranked")},
    };
    // Whole lists are compared, so an added row or a changed order fails as well.
    EXPECT_EQ(pages[1].rows, rows);
}

TEST(HelpCopy, BodiesUseTheTypographicDashAndApostrophe)
{
    const auto& pages = HelpCopy::explainerPages();
    // The escape stands for one character that takes several bytes in a narrow literal; reading
    // them as UTF-8 turns them back into a single dash.
    EXPECT_EQ(pages[0].body, QString::fromUtf8("Recents is already scanning. Stacks of similar photos appear as Pelloquintar "
                                               "finds them \u2014 there is no button to start."));
    EXPECT_EQ(pages[1].body, QStringLiteral("One button cycles what the list shows:"));
    EXPECT_EQ(pages[2].body, QString::fromUtf8("Open a stack to rank it. Keep and Favorite stay in your library. Reject stages "
                                               "a photo \u2014 nothing is deleted yet."));
    EXPECT_EQ(pages[3].body, QString::fromUtf8("Rejected photos sit on the bottom rail. Next you\u2019ll pick Recently Deleted "
                                               "or an album \u2014 nothing moves until you Commit."));
    // States the rule apart from the exact texts, so new wording copied into the expectations
    // above is still held to it. A hyphen inside a word passes; one between spaces does not.
    for (const auto& page : pages) {
        EXPECT_FALSE(page.body.contains(QStringLiteral(" - "))) << page.title.toStdString();
        EXPECT_FALSE(page.body.contains(u'\'')) << page.title.toStdString();
    }
}

TEST(HelpCopy, AFoldersPagesSpeakOfTheFolderNotOfRecentsOrTheLibrary)
{
    const auto& library = HelpCopy::explainerPages();
    const auto& folder = HelpCopy::folderExplainerPages();
    // The loop below indexes both lists with one counter, so equal sizes are needed first.
    ASSERT_EQ(folder.size(), library.size());
    EXPECT_EQ(folder[0].body, QString::fromUtf8("Your folder is already scanning. Stacks of similar photos appear as "
                                                "Pelloquintar finds them \u2014 there is no button to start."));
    EXPECT_EQ(folder[2].body, QString::fromUtf8("Open a stack to rank it. Keep and Favorite stay in your folder. Reject "
                                                "stages a photo \u2014 nothing is deleted yet."));
    EXPECT_EQ(folder[3].body, QString::fromUtf8("Rejected photos sit on the bottom rail. Next you\u2019ll pick the Trash "
                                                "or another folder \u2014 nothing moves until you Commit."));
    for (std::size_t i = 0; i < folder.size(); ++i) {
        // Adds the page index to every failure message from this round.
        SCOPED_TRACE(i);
        EXPECT_EQ(folder[i].title, library[i].title);
        EXPECT_EQ(folder[i].systemImage, library[i].systemImage);
        EXPECT_EQ(folder[i].rows, library[i].rows);
        // The search is case-sensitive, so each word is spelled as the library bodies spell it.
        for (const char* word : {"Recents", "library", "Recently Deleted", "album"})
            EXPECT_FALSE(folder[i].body.contains(QLatin1String(word))) << word;
    }
    HelpCopyTexts texts;
    // An absent page or key would give an empty string here, which fails the comparison instead of
    // crashing.
    EXPECT_EQ(texts.folderExplainerPages().value(0).toMap().value(QStringLiteral("body")).toString(), folder[0].body);
}

// The keys are plain strings that the compiler cannot check against their readers, so renaming one
// shows up here rather than as a blank text in a view.
TEST(HelpCopy, QmlReadsTheSamePages)
{
    HelpCopyTexts texts;
    const QVariantList pages = texts.explainerPages();
    ASSERT_EQ(pages.size(), 4);
    const QVariantMap filter = pages[1].toMap();
    EXPECT_EQ(filter.value(QStringLiteral("title")).toString(), QStringLiteral("Filter the list"));
    const QVariantList rows = filter.value(QStringLiteral("rows")).toList();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].toMap().value(QStringLiteral("systemImage")).toString(),
              QStringLiteral("circle.grid.2x2.topleft.checkmark.filled"));
    EXPECT_TRUE(pages[0].toMap().value(QStringLiteral("rows")).toList().isEmpty());
}

} // namespace
