/*
 * Builds the explainer pages once per list, on first call, and hands them out by reference. The
 * folder list starts as a copy of the library list with three bodies replaced, so an edit to the
 * library list reaches the folder list wherever that text is not overwritten. toVariant() turns
 * one page into the map QML reads.
 */
#include "app/helpcopy.h"

namespace pq::app {

namespace HelpCopy {

const std::vector<ExplainerPage>& explainerPages()
{
    // The order matters beyond display: folderExplainerPages() replaces bodies by index, so
    // inserting or moving a page here means changing the indexes there.
    static const std::vector<ExplainerPage> pages{
        {QStringLiteral("rectangle.stack"),
         QStringLiteral("Find bursts"),
         QStringLiteral("Recents is already scanning. Stacks of similar photos appear as Pelloquintar finds them "
                        "\u2014 there is no button to start."),
         {}},
        {QStringLiteral("line.3.horizontal.decrease.circle"),
         QStringLiteral("Filter the list"),
         QStringLiteral("One button cycles what the list shows:"),
         {{QStringLiteral("rectangle.stack.fill"), QStringLiteral("Duplicates only")},
          {QStringLiteral("rectangle.grid.1x3"), QStringLiteral("Duplicates and unranked (default)")},
          {QStringLiteral("circle.grid.2x2.topleft.checkmark.filled"), QStringLiteral("Everything, including ranked")}}},
        {QStringLiteral("checkmark.circle"),
         QStringLiteral("Keep the best"),
         QStringLiteral("Open a stack to rank it. Keep and Favorite stay in your library. Reject stages a photo "
                        "\u2014 nothing is deleted yet."),
         {}},
        {QStringLiteral("trash"),
         QStringLiteral("Commit when ready"),
         QStringLiteral("Rejected photos sit on the bottom rail. Next you\u2019ll pick Recently Deleted or an album "
                        "\u2014 nothing moves until you Commit."),
         {}},
    };
    return pages;
}

const std::vector<ExplainerPage>& folderExplainerPages()
{
    // The same pages, worded for photos that live in folders: no Recents,
    // no library, and the folders' own destinations.
    static const std::vector<ExplainerPage> pages = [] {
        // A copy, so the assignments below leave the shared library pages untouched.
        std::vector<ExplainerPage> folder = explainerPages();
        // Index 0 is "Find bursts", 2 is "Keep the best" and 3 is "Commit when ready". Index 1,
        // the filter page, keeps its body and its three rows, as they mention neither library nor
        // folder.
        folder[0].body = QStringLiteral("Your folder is already scanning. Stacks of similar photos appear as "
                                        "Pelloquintar finds them \u2014 there is no button to start.");
        folder[2].body = QStringLiteral("Open a stack to rank it. Keep and Favorite stay in your folder. Reject stages "
                                        "a photo \u2014 nothing is deleted yet.");
        folder[3].body = QStringLiteral("Rejected photos sit on the bottom rail. Next you\u2019ll pick the Trash or "
                                        "another folder \u2014 nothing moves until you Commit.");
        return folder;
    }();
    return pages;
}

QVariantMap toVariant(const ExplainerPage& page)
{
    // Stays an empty list for a page without rows, so the "rows" key is present either way.
    QVariantList rows;
    for (const ExplainerRow& row : page.rows)
        rows.append(QVariantMap{{QStringLiteral("systemImage"), row.systemImage}, {QStringLiteral("text"), row.text}});
    return {{QStringLiteral("systemImage"), page.systemImage},
            {QStringLiteral("title"), page.title},
            {QStringLiteral("body"), page.body},
            {QStringLiteral("rows"), rows}};
}

} // namespace HelpCopy

} // namespace pq::app
