// The words of a browser row cell: the subtitle that tells a row's state,
// the count text of duplicates, the trailing badge, the accessibility label,
// the list's section title and the cap on single-photo rows.
//
// Pure: any thread. Texts are UTF-8, numbers in plain decimal digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/browserrow.h"

namespace pq::ui::list::BrowserRowCell {

// How many single-photo rows a level lays out at most.
inline constexpr int singletonLimit = 48;

// What a single photo whose file cannot be decoded says after its date.
inline constexpr const char* unreadablePhotoText = "Can't be read";

// "1 photo", else the count and " photos" (0 included).
std::string photoCountText(std::int64_t count);

// "5 photos · 3 duplicates"; "1 duplicate" for exactly one.
std::string duplicateText(std::int64_t members, std::int64_t recoverable);

// The line under the row's title. `treatsGroupActivationAsAnalyze`: opening
// this group analyses it instead of drilling in; `liveScanDetail`: the live
// progress of a group under analysis.
std::string subtitle(const kit::BrowserRow& row, bool treatsGroupActivationAsAnalyze,
                     const std::optional<std::string>& liveScanDetail);

// What the cell reads as: its title, ", " and its subtitle.
std::string accessibilityLabel(const kit::BrowserRow& row, const std::string& subtitle);

// The count badge on the cover: stack rows with a cover only (group rows
// never, whatever their covers).
bool showsCountBadge(const kit::BrowserRow& row, std::size_t coverCount);
// Its mini thumbnails: the cover photos after the first, at most 3.
std::size_t countBadgeMinis(std::size_t coverCount);

enum class TrailingBadge {
    none,
    // Green check, "All photos ranked".
    fullyRanked,
    // "Review as stack".
    manualReview,
};

TrailingBadge trailingBadge(const kit::BrowserRow& row, bool isFullyRanked);

// The header of the list: "0 items", "2 groups", "40 photos · 3 duplicate
// stacks", …; `photoCount` is the level's photo count, used when the rows
// hold no single photos. Files of the level that could not be read (left
// out of the folder, or photos that do not decode) end it in the sidebar's
// words: "4 photos · 2 files couldn’t be read".
std::string sectionTitle(const std::vector<kit::BrowserRow>& rows, std::int64_t photoCount,
                         std::int64_t unreadableFiles = 0);
std::string sectionTitle(const std::vector<std::shared_ptr<const kit::BrowserRow>>& rows, std::int64_t photoCount,
                         std::int64_t unreadableFiles = 0);
// " · 1 file couldn’t be read", " · 2 files couldn’t be read" (the
// sidebar's SidebarOutlineModel::unreadableText); empty for 0.
std::string unreadableFilesText(std::int64_t count);

// At most `limit` single-photo rows: past it, every other row in its order,
// then the first `limit` single photos; within it (or with a negative limit)
// the rows as they are.
std::vector<kit::BrowserRow> capSingletons(std::vector<kit::BrowserRow> rows, int limit);

} // namespace pq::ui::list::BrowserRowCell
