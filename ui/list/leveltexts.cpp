/*
 * Turns plain snapshots of a browser level, the library model and the session's scan into the
 * sentences shown around the rows. LevelScanValues::of() takes the scan snapshot; the text
 * functions then work from their arguments alone and keep nothing between calls. Both
 * emptyMessage() and scanHeader() ask progressMessage() first, so building or regrouping hides
 * scan news in the list and in the header alike. levelStatusLine() supplies the header's status,
 * which on a place axis becomes the fallback for placeNamingHeaderText(). In these functions the
 * order of the tests is the priority of the messages.
 */
#include "ui/list/leveltexts.h"

#include "platform/core/defaultsstore.h"
#include "platform/core/notificationcenter.h"
#include "session/backgroundscan.h"
#include "session/groupscansnapshot.h"
#include "ui/common/firstrunhelp.h"

namespace pq::ui::list {

// Copies the scan's figures at one moment. Later changes in the session do not reach the result,
// so a caller takes a new one after a scan signal.
LevelScanValues LevelScanValues::of(const session::PelloquintSession& session)
{
    // Designated initialisers have to follow the order in which the struct declares its fields.
    return {
        .isScanning = session.scan().isScanning(),
        .isIntentScanning = session.scan().isIntentScanning(),
        .isPaused = session.scan().isPaused(),
        .canResume = session.scan().canResumeBackgroundScan(),
        .prefixReady = session.scan().startupPrefixTerminalCount(),
        .withStacks = session.scan().groupsWithStacksCount(),
        .intentGroupID = session.scan().intentScanGroupID(),
        .leaf = session.scan().leafScanProgress(),
        .intentProgress = session.scan().intentScanProgress(),
        .backgroundAnalysis = session.scan().activeBackgroundAnalysis(),
    };
}

namespace LevelTexts {

namespace {

const QString scanningLibrary = QStringLiteral("Scanning Library…");
const QString lookingForStacks = QStringLiteral("Looking for duplicate stacks…");

QString number(std::int64_t value)
{
    // QString::number() ignores the locale: 12000 reads "12000", without a group separator.
    return QString::number(value);
}

// "1 photo", else the count and " photos".
QString photoText(std::int64_t count)
{
    return count == 1 ? QStringLiteral("1 photo") : number(count) + QStringLiteral(" photos");
}

// Decides which axes get the place-naming header in scanHeader(); an axis not listed here gets the
// plain status header.
bool isPlaceAxis(kit::BrowserRegroupAxis axis)
{
    using A = kit::BrowserRegroupAxis;
    return axis == A::location || axis == A::country || axis == A::city;
}

} // namespace

std::optional<QString> progressMessage(const LibraryModelValues& model, const LevelValues& level)
{
    // The flag alone is not enough: without a title there is nothing to put after "by", and the
    // building tests below decide instead.
    if (model.isPartitioningAxis && model.partitioningAxisTitle)
        return QStringLiteral("Grouping ") + number(level.poolCount) + QStringLiteral(" photos by ")
            + *model.partitioningAxisTitle + QStringLiteral("…");
    if (level.isBuildingStructure || level.waitingForFirstRows)
        return scanningLibrary;
    return std::nullopt;
}

// Goes from work that may still bring rows to reasons that are final. The result speaks of an
// empty list even if the level has rows, so it is for the caller to show it only when nothing is
// listed.
QString emptyMessage(const LibraryModelValues& model, const LevelValues& level, const LevelScanValues& scan)
{
    if (std::optional<QString> progress = progressMessage(model, level))
        return *progress;
    if (model.isLoadingAssets || model.isBuildingScopeTree)
        return scanningLibrary;
    if (model.isExpandingScopeTree && !level.hasDisplayRows)
        return lookingForStacks;
    const bool scanning = scan.isScanning || scan.isIntentScanning;
    if (scanning && !level.hasRows)
        return lookingForStacks;
    // Rows exist here but none is on display, so the text promises groups to come instead of
    // saying that stacks are being looked for.
    if (scanning && !level.hasDisplayRows)
        return QStringLiteral("Scanning for duplicates… groups appear as they finish.");
    if (!level.waitingForFirstRows && !level.isBuildingStructure && (scan.isPaused || scan.canResume))
        return QStringLiteral("Stack scan paused. Use the toolbar scan control to continue, or reload a group.");
    // Blames the filter only after running, paused and resumable scans are ruled out, as those
    // could still turn up duplicates.
    if (level.listFilter == kit::BrowserListFilter::duplicatesOnly)
        return QStringLiteral("No duplicates here. Show unranked photos or everything from the toolbar.");
    return QStringLiteral("Nothing in this selection.");
}

// An intent scan outranks a group's own figures, and those outrank the scope-wide background line.
std::optional<QString> levelStatusLine(const LevelValues& level, const LevelScanValues& scan)
{
    const std::int64_t n = level.poolCount;
    if (scan.isIntentScanning) {
        // The leaf progress may belong to another group than the one the intent scan is for;
        // comparing the ids keeps foreign figures out of this line.
        if (scan.leaf && scan.intentGroupID && *scan.intentGroupID == scan.leaf->groupID)
            return session::compactScanStatusLine(n, scan.leaf->done, scan.leaf->total, scan.leaf->isFindingStacks);
        // A total of 0 would read "0/0", so that case takes the bare "analyzing…" below. With 14
        // photos and 3 of 9 done: "14 photos · analyzing 3/9".
        if (scan.intentProgress && scan.intentProgress->total > 0)
            return photoText(n) + QStringLiteral(" · analyzing ") + number(scan.intentProgress->done) + QLatin1Char('/')
                + number(scan.intentProgress->total);
        return photoText(n) + QStringLiteral(" · analyzing…");
    }
    // A group's line counts its own photos: the scope's figures would read
    // as if they were the group's.
    if (level.group && (scan.isScanning || scan.isPaused || scan.canResume))
        return photoText(n) + QStringLiteral(" · ") + number(level.group->analyzed) + QStringLiteral(" analyzed · ")
            + (level.group->stacks == 1 ? QStringLiteral("1 stack") : number(level.group->stacks) + QStringLiteral(" stacks"));
    // During and after the background scan the count always reads "N photos",
    // and the running line says "/20" whatever the number of groups.
    if (scan.isScanning) {
        QString line = number(n) + QStringLiteral(" photos · newest ") + number(scan.prefixReady) + QLatin1Char('/')
            + number(session::backgroundScanStartupCap) + QStringLiteral(" ready · ") + number(scan.withStacks)
            + QStringLiteral(" with stacks");
        // Finding stacks takes precedence over analysis counts, so at most one suffix is added.
        // With 30 of 100 analysed the line ends in "· analyzing 30/100".
        if (scan.leaf && scan.leaf->isFindingStacks)
            line += QStringLiteral(" · finding stacks…");
        else if (scan.backgroundAnalysis)
            line += QStringLiteral(" · analyzing ") + number(scan.backgroundAnalysis->done) + QLatin1Char('/')
                + number(scan.backgroundAnalysis->total);
        return line;
    }
    if (scan.isPaused || scan.canResume)
        return number(n) + QStringLiteral(" photos · newest ") + number(scan.prefixReady) + QStringLiteral(" ready · ")
            + number(scan.withStacks) + QStringLiteral(" with stacks (paused)");
    return std::nullopt;
}

QString placeNamingLine(std::int64_t poolCount, std::int64_t pendingPlaces)
{
    return number(poolCount) + QStringLiteral(" photos · naming places, ") + number(pendingPlaces)
        + (pendingPlaces == 1 ? QStringLiteral(" location") : QStringLiteral(" locations"))
        + QStringLiteral(" left · groups update as names arrive");
}

ScanHeaderChoice scanHeader(const LibraryModelValues& model, const LevelValues& level, const LevelScanValues& scan)
{
    using Kind = ScanHeaderChoice::Kind;
    if (std::optional<QString> progress = progressMessage(model, level))
        return {Kind::status, std::move(progress)};
    // The place-naming kind is chosen even when there is no scan line, because the pending count
    // is not known here; placeNamingHeaderText() settles the text later.
    if (isPlaceAxis(level.axis))
        return {Kind::placeNaming, levelStatusLine(level, scan)};
    if (std::optional<QString> line = levelStatusLine(level, scan))
        return {Kind::status, std::move(line)};
    return {};
}

std::optional<QString> placeNamingHeaderText(std::int64_t poolCount, std::int64_t pendingPlaces,
                                             const std::optional<QString>& fallback)
{
    if (pendingPlaces >= 1)
        return placeNamingLine(poolCount, pendingPlaces);
    return fallback;
}

void dismissStackCoach(platform::DefaultsStore& defaults, platform::NotificationCenter& centre)
{
    // The flag is written before the post, so an observer that reads it in response finds the card
    // dismissed.
    defaults.setBool(ui::coachKey(ui::FirstRunHelpCoach::stack), true);
    centre.post(ui::firstRunHelpDidChange);
}

} // namespace LevelTexts

} // namespace pq::ui::list
