/*
 * Builds the words and small display choices of one browser row, plus the title and the
 * single-photo cap of a whole list. The functions work from their arguments and keep no state
 * here, so they can be called in any order. subtitle branches on the row's kind and hands groups
 * to a chain of checks in which the first match wins. Both sectionTitle overloads run through one
 * template, where rowOf evens out plain and shared rows.
 */
#include "ui/list/browserrowcell.h"

#include <algorithm>
#include <limits>

#include "ui/browser/sidebaroutlinemodel.h"

namespace pq::ui::list::BrowserRowCell {

namespace {

using kit::BrowserRow;

constexpr const char* kDot = " \u00b7 ";

std::string countWith(std::int64_t count, const char* suffix)
{
    return std::to_string(count) + suffix;
}

std::string groupSubtitle(const BrowserRow& row, bool treatsGroupActivationAsAnalyze,
                          const std::optional<std::string>& liveScanDetail)
{
    const std::int64_t n = row.memberCount;
    // The first check that holds decides the text, so their order is the priority. Manual review
    // outranks even a live scan detail, and an active analysis outranks a pending scan.
    if (row.offersManualReview)
        return "No automatic duplicates" + std::string(kDot) + std::to_string(n) + (n == 1 ? " photo" : " photos")
             + kDot + "Review as stack";
    if (liveScanDetail)
        return *liveScanDetail;
    // With a total of 0 the row falls to the next check, which says "analyzing…" without numbers
    // instead of "0 of 0".
    if (row.isActivelyAnalyzing && row.analyzingTotal >= 1)
        return photoCountText(n) + kDot + "analyzing " + std::to_string(row.analyzingDone) + " of "
             + std::to_string(row.analyzingTotal);
    if (row.isActivelyAnalyzing)
        return photoCountText(n) + kDot + "analyzing\u2026";
    if (row.isPendingScan && treatsGroupActivationAsAnalyze)
        return countWith(n, " photos") + kDot + "click to analyze";
    if (row.isPendingScan)
        return countWith(n, " photos") + kDot + "waiting to analyze";
    // Needs the flag and at least one recoverable photo: 6 members with 2 recoverable give "6
    // photos · 2 duplicates", while 0 recoverable falls through to the plain counts.
    if (row.isDuplicateContent && row.recoverableCount >= 1)
        return duplicateText(n, row.recoverableCount);
    if (n == 1)
        return "1 photo";
    if (treatsGroupActivationAsAnalyze)
        return countWith(n, " photos") + kDot + "click to analyze";
    return countWith(n, " photos");
}

} // namespace

std::string photoCountText(std::int64_t count)
{
    return count == 1 ? std::string("1 photo") : countWith(count, " photos");
}

std::string duplicateText(std::int64_t members, std::int64_t recoverable)
{
    return photoCountText(members) + kDot + (recoverable == 1 ? std::string("1 duplicate") : countWith(recoverable, " duplicates"));
}

std::string subtitle(const BrowserRow& row, bool treatsGroupActivationAsAnalyze,
                     const std::optional<std::string>& liveScanDetail)
{
    switch (row.kind) {
    case BrowserRow::Kind::singleton:
        return "Single photo";
    case BrowserRow::Kind::stack:
        if (row.offersManualReview)
            return countWith(row.memberCount, " photos") + kDot + "Review as stack";
        if (row.recoverableCount >= 1)
            return duplicateText(row.memberCount, row.recoverableCount);
        return countWith(row.memberCount, " photos");
    case BrowserRow::Kind::group:
        return groupSubtitle(row, treatsGroupActivationAsAnalyze, liveScanDetail);
    }
    // Reached only by a kind that none of the cases handles.
    return {};
}

std::string accessibilityLabel(const BrowserRow& row, const std::string& subtitle)
{
    return row.title + ", " + subtitle;
}

bool showsCountBadge(const BrowserRow& row, std::size_t coverCount)
{
    return row.kind == BrowserRow::Kind::stack && coverCount > 0;
}

std::size_t countBadgeMinis(std::size_t coverCount)
{
    // One cover gives 0 minis, 3 give 2, and 6 give 3. Zero is handled apart because the
    // subtraction is unsigned: 0 - 1 would wrap to a huge number and min would answer 3.
    return coverCount == 0 ? 0 : std::min<std::size_t>(coverCount - 1, 3);
}

TrailingBadge trailingBadge(const BrowserRow& row, bool isFullyRanked)
{
    // A fully ranked row shows the check even if it also offers a manual review; there is room for
    // one badge only.
    if (isFullyRanked)
        return TrailingBadge::fullyRanked;
    if (row.offersManualReview)
        return TrailingBadge::manualReview;
    return TrailingBadge::none;
}

std::string unreadableFilesText(std::int64_t count)
{
    if (count < 1)
        return {};
    // The sidebar's words: a folder's row and its list say the same.
    const int shown = int(std::min<std::int64_t>(count, std::numeric_limits<int>::max()));
    // The clamp above keeps a count beyond the int range from turning into another, possibly
    // negative, number in the cast.
    return kDot + browser::SidebarOutlineModel::unreadableText(shown).toStdString();
}

namespace {

const BrowserRow& rowOf(const BrowserRow& row)
{
    return row;
}

const BrowserRow& rowOf(const std::shared_ptr<const BrowserRow>& row)
{
    // Dereferenced without a check, so a list of shared rows must not hold null pointers.
    return *row;
}

template <class Rows>
std::string rowsTitle(const Rows& rows, std::int64_t photoCount)
{
    if (rows.empty())
        return photoCountText(photoCount);
    std::int64_t groups = 0;
    std::int64_t stacks = 0;
    std::int64_t singles = 0;
    for (const auto& each : rows) {
        switch (rowOf(each).kind) {
        case BrowserRow::Kind::group:
            ++groups;
            break;
        case BrowserRow::Kind::stack:
            ++stacks;
            break;
        case BrowserRow::Kind::singleton:
            ++singles;
            break;
        }
    }
    // The list is not empty here, so without stacks and single photos there is at least one group.
    if (stacks == 0 && singles == 0)
        return groups == 1 ? std::string("1 group") : countWith(groups, " groups");

    std::vector<std::string> parts;
    // Single-photo rows, when there are some, are counted instead of the level's total. With a
    // photoCount of 40 and 3 stacks the title is "40 photos · 3 duplicate stacks"; add 5
    // single-photo rows and it starts with "5 photos".
    const std::int64_t photos = singles >= 1 ? singles : photoCount;
    if (photos >= 1)
        parts.push_back(photoCountText(photos));
    if (stacks >= 1)
        parts.push_back(stacks == 1 ? std::string("1 duplicate stack") : countWith(stacks, " duplicate stacks"));
    if (groups >= 1)
        parts.push_back(groups == 1 ? std::string("1 group") : countWith(groups, " groups"));
    std::string title;
    for (const std::string& part : parts) {
        if (!title.empty())
            title += kDot;
        title += part;
    }
    return title;
}

} // namespace

namespace {

template <class Rows>
std::string sectionTitleOf(const Rows& rows, std::int64_t photoCount, std::int64_t unreadableFiles)
{
    // An empty list says "0 items" as it always did; only a level that has
    // files it could not read names its photos instead.
    if (rows.empty() && unreadableFiles < 1)
        return "0 items";
    return rowsTitle(rows, photoCount) + unreadableFilesText(unreadableFiles);
}

} // namespace

std::string sectionTitle(const std::vector<BrowserRow>& rows, std::int64_t photoCount, std::int64_t unreadableFiles)
{
    return sectionTitleOf(rows, photoCount, unreadableFiles);
}

std::string sectionTitle(const std::vector<std::shared_ptr<const BrowserRow>>& rows, std::int64_t photoCount,
                         std::int64_t unreadableFiles)
{
    return sectionTitleOf(rows, photoCount, unreadableFiles);
}

std::vector<BrowserRow> capSingletons(std::vector<BrowserRow> rows, int limit)
{
    if (limit < 0)
        return rows;
    std::size_t singles = 0;
    for (const BrowserRow& row : rows)
        singles += row.kind == BrowserRow::Kind::singleton ? 1 : 0;
    // Has to come before the first move below, since it hands back the rows untouched. The
    // negative limit is already gone, so the cast keeps its value.
    if (singles <= static_cast<std::size_t>(limit))
        return rows;
    std::vector<BrowserRow> out;
    // The exact final size: 10 rows with 6 single photos and a limit of 2 give 4 + 2 = 6.
    out.reserve(rows.size() - singles + static_cast<std::size_t>(limit));
    for (BrowserRow& row : rows)
        if (row.kind != BrowserRow::Kind::singleton)
            out.push_back(std::move(row));
    int taken = 0;
    // This pass reads the kind of rows already moved out above, and so relies on a move leaving
    // that value in place. Otherwise an emptied row could be taken for a single photo.
    for (BrowserRow& row : rows) {
        // Tested before a row is taken, so a limit of 0 keeps no single photos.
        if (taken == limit)
            break;
        if (row.kind == BrowserRow::Kind::singleton) {
            out.push_back(std::move(row));
            ++taken;
        }
    }
    return out;
}

} // namespace pq::ui::list::BrowserRowCell
