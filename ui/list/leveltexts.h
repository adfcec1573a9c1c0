// The words a browser level shows around its rows: the progress text while
// the level or the library is being built, the text of an empty list, the
// level's scan status line, which scan header stands above the list and
// with what text, the place-naming line, and the dismissal of the stack
// coach card.
//
// Pure functions of plain values (the level's, the library model's and the
// session's), so that they are tested without a level; dismissStackCoach()
// writes the help flag and posts. Numbers are plain decimal digits.
//
// Threads: the texts on any thread; dismissStackCoach() on the main thread.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "kit/browsergrouping.h"
#include "kit/browserlistfilter.h"
#include "session/pelloquintsession.h"

namespace pq::platform {
class DefaultsStore;
class NotificationCenter;
} // namespace pq::platform

namespace pq::ui::list {

// What the texts read of the session.
struct LevelScanValues {
    bool isScanning = false;
    bool isIntentScanning = false;
    bool isPaused = false;
    bool canResume = false;
    // K and S of the scan.
    std::int64_t prefixReady = 0;
    std::int64_t withStacks = 0;
    std::optional<QString> intentGroupID = {};
    std::optional<session::LeafScanProgress> leaf = {};
    std::optional<session::PelloquintSession::ScanCounts> intentProgress = {};
    std::optional<session::PelloquintSession::BackgroundAnalysis> backgroundAnalysis = {};

    static LevelScanValues of(const session::PelloquintSession& session);
};

// What the texts read of the library browser model.
struct LibraryModelValues {
    bool isLoadingAssets = false;
    bool isBuildingScopeTree = false;
    bool isExpandingScopeTree = false;
    bool isPartitioningAxis = false;
    std::optional<QString> partitioningAxisTitle = {};
};

// A group's own figures, for the line of a level below the root: its
// photos that are analysed and the stacks found among them.
struct GroupFigures {
    std::int64_t analyzed = 0;
    std::int64_t stacks = 0;
    bool operator==(const GroupFigures&) const = default;
};

// What the texts read of the level.
struct LevelValues {
    // Photos of the level's pool.
    std::int64_t poolCount = 0;
    bool isBuildingStructure = false;
    bool waitingForFirstRows = false;
    // The level has rows at all (before filtering), and rows to show.
    bool hasRows = false;
    bool hasDisplayRows = false;
    kit::BrowserListFilter listFilter = kit::BrowserListFilter::unranked;
    kit::BrowserRegroupAxis axis = kit::BrowserRegroupAxis::kitDefault;
    // Set on a level below the root: its line speaks of the group alone,
    // the scan's figures of the whole scope stay in the header's details.
    std::optional<GroupFigures> group = {};
};

namespace LevelTexts {

// "Grouping 812 photos by Year…" while the model regroups, "Scanning
// Library…" while the level builds; none otherwise.
std::optional<QString> progressMessage(const LibraryModelValues& model, const LevelValues& level);

// Why the list is empty.
QString emptyMessage(const LibraryModelValues& model, const LevelValues& level, const LevelScanValues& scan);

// The level's line about the scan ("812 photos · newest 7/20 ready · 2 with
// stacks"; in a group, "14 photos · 9 analyzed · 2 stacks"); none when no
// scan work is running, paused or resumable. Not the session's per-group
// scanStatusLine.
std::optional<QString> levelStatusLine(const LevelValues& level, const LevelScanValues& scan);

// "812 photos · naming places, 3 locations left · groups update as names
// arrive".
QString placeNamingLine(std::int64_t poolCount, std::int64_t pendingPlaces);

// The header above the list: a status control with `status`; the
// place-naming header, which shows its naming line while names are pending
// and else `status` (its fallback, possibly empty); or nothing.
struct ScanHeaderChoice {
    enum class Kind { none, status, placeNaming };
    Kind kind = Kind::none;
    std::optional<QString> status = {};

    bool operator==(const ScanHeaderChoice&) const = default;
};
ScanHeaderChoice scanHeader(const LibraryModelValues& model, const LevelValues& level, const LevelScanValues& scan);

// What the place-naming header shows: the naming line while `pendingPlaces`
// is 1 or more, else the fallback; none: the header shows nothing.
std::optional<QString> placeNamingHeaderText(std::int64_t poolCount, std::int64_t pendingPlaces,
                                             const std::optional<QString>& fallback);

// The stack coach card's texts.
inline constexpr const char* stackCoachTitle = "This is a burst";
inline constexpr const char* stackCoachBody = "Open it to keep the best photo and reject the rest.";

// The card's "Got it": records the dismissal in the help defaults and posts
// "FirstRunHelpDidChange"; the level hides its card.
void dismissStackCoach(platform::DefaultsStore& defaults, platform::NotificationCenter& centre);

} // namespace LevelTexts

} // namespace pq::ui::list
