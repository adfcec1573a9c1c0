// The texts around a level's rows: progress, empty list, the level's scan
// status line, the header choice, the place-naming line and the coach card's
// dismissal.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "platform/core/defaultsstore.h"
#include "platform/core/notificationcenter.h"
#include "ui/common/firstrunhelp.h"
#include "ui/list/leveltexts.h"

using namespace pq;
using namespace pq::ui::list;
namespace Texts = pq::ui::list::LevelTexts;
using kit::BrowserListFilter;
using kit::BrowserRegroupAxis;

namespace {

// Hands plain value structs to the LevelTexts functions and compares the strings, optionals and
// header choices that come back, with no running session behind them. Most tests are tables whose
// rows combine several states, so they fix which state wins as well as the wording. The progress
// text matters twice more: when there is one, the empty message and the header both show it ahead
// of scan texts. The helper here builds the scan progress of one group for the status line tables.
// The last test differs in that it checks side effects, on an in-memory store and a notification
// centre of its own.
session::LeafScanProgress leaf(QString group, std::int64_t done, std::int64_t total, bool finding)
{
    // No expected line contains this title, so a title that slipped into the status text would
    // fail the comparison. The counts do show: 3 of 24 reads "analyzing 3/24", while 24 of 24 with
    // the finding flag set reads "finding stacks…" and drops the numbers.
    return {.groupID = std::move(group), .title = QStringLiteral("Beach"), .done = done, .total = total,
            .isFindingStacks = finding};
}

// The model's regrouping is considered before the level's own state, and with neither there is no
// message at all. A pool count alone is not a reason to show one.
TEST(LevelTexts, ProgressWhileTheModelRegroupsOrTheLevelBuilds)
{
    const LevelValues level{.poolCount = 812};
    EXPECT_FALSE(Texts::progressMessage({}, level));
    // Grouping by whatever axis the model partitions, over the level's photos.
    for (const char* title : {"Year", "Location", "Camera"}) {
        // The flag and the title are needed together. The title goes into the sentence as given,
        // so "Location" ends it as "by Location…".
        const LibraryModelValues model{.isPartitioningAxis = true, .partitioningAxisTitle = QString::fromLatin1(title)};
        EXPECT_EQ(Texts::progressMessage(model, level),
                  QStringLiteral("Grouping 812 photos by ") + QString::fromLatin1(title) + QStringLiteral("…"));
        // Here two reasons apply at once and regrouping wins over building the structure. The noun
        // is not inflected in this sentence, hence "1 photos".
        EXPECT_EQ(Texts::progressMessage(model, {.poolCount = 1, .isBuildingStructure = true}),
                  QStringLiteral("Grouping 1 photos by ") + QString::fromLatin1(title) + QStringLiteral("…"));
    }
    // Partitioning without a title falls through to the level's own state.
    EXPECT_FALSE(Texts::progressMessage({.isPartitioningAxis = true}, level));
    // This text carries no count, so the level needs no pool count for it. Waiting for the first
    // rows gives the same words as building the structure.
    EXPECT_EQ(Texts::progressMessage({}, {.isBuildingStructure = true}), QStringLiteral("Scanning Library…"));
    EXPECT_EQ(Texts::progressMessage({}, {.waitingForFirstRows = true}), QStringLiteral("Scanning Library…"));
}

// The rows of the table run from the strongest reason to the weakest. Several also set a weaker
// one, such as a paused scan while the level is being built, so swapping two checks in
// emptyMessage makes a row fail.
TEST(LevelTexts, EmptyMessagesInTheirOrder)
{
    const QString scanningLibrary = QStringLiteral("Scanning Library…");
    const QString looking = QStringLiteral("Looking for duplicate stacks…");
    const QString appear = QStringLiteral("Scanning for duplicates… groups appear as they finish.");
    const QString paused = QStringLiteral("Stack scan paused. Use the toolbar scan control to continue, or reload a group.");
    const QString noDuplicates = QStringLiteral("No duplicates here. Show unranked photos or everything from the toolbar.");
    const QString nothing = QStringLiteral("Nothing in this selection.");
    const LevelScanValues scanning{.isScanning = true};
    // An intent scan gets the same two empty texts as a background scan, so each situation appears
    // in the table once for either flag.
    const LevelScanValues intent{.isIntentScanning = true};
    const LevelScanValues pausedScan{.isPaused = true};
    // Being resumable reads the same as being paused. The table pairs this one with the duplicates
    // filter to show that the paused text comes before "No duplicates here".
    const LevelScanValues resumable{.canResume = true};
    // Rows exist but none is displayed, which is how a filter that hides everything looks. During
    // a scan this gives "groups appear as they finish", whereas a level without rows gives
    // "Looking for duplicate stacks…".
    const LevelValues withRows{.poolCount = 9, .hasRows = true};
    const LevelValues noRows{.poolCount = 9};
    const LevelValues duplicatesOnly{.poolCount = 9, .hasRows = true, .listFilter = BrowserListFilter::duplicatesOnly};
    // Empty braces in a row stand for a part with nothing going on, so the fields that are written
    // out are the ones that decide the text.
    const struct {
        const char* name;
        LibraryModelValues model;
        // hasDisplayRows decides between the two rows that expand the tree: unset gives the
        // "Looking" text, set lets the message fall through to "Nothing in this selection."
        LevelValues level;
        LevelScanValues scan;
        QString text;
    } cases[] = {
        {"regrouping", {.isPartitioningAxis = true, .partitioningAxisTitle = QStringLiteral("Day")}, withRows, scanning,
         QStringLiteral("Grouping 9 photos by Day…")},
        {"building the level", {}, {.isBuildingStructure = true}, pausedScan, scanningLibrary},
        {"loading photos", {.isLoadingAssets = true}, withRows, scanning, scanningLibrary},
        {"building the scope tree", {.isBuildingScopeTree = true}, withRows, {}, scanningLibrary},
        {"expanding the tree, nothing shown", {.isExpandingScopeTree = true}, withRows, {}, looking},
        {"expanding the tree, rows shown", {.isExpandingScopeTree = true},
         {.poolCount = 9, .hasRows = true, .hasDisplayRows = true}, {}, nothing},
        {"scan before any row", {}, noRows, scanning, looking},
        {"intent scan before any row", {}, noRows, intent, looking},
        {"scan with rows all filtered out", {}, withRows, scanning, appear},
        {"intent scan with rows all filtered out", {}, withRows, intent, appear},
        {"paused", {}, withRows, pausedScan, paused},
        {"resumable", {}, duplicatesOnly, resumable, paused},
        {"duplicates only", {}, duplicatesOnly, {}, noDuplicates},
        {"unranked", {}, withRows, {}, nothing},
        {"everything", {}, {.listFilter = BrowserListFilter::everything}, {}, nothing},
    };
    // The comparison does not stop the loop, and the streamed name tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(Texts::emptyMessage(c.model, c.level, c.scan), c.text) << c.name;
}

// An intent scan and a background scan use different sentences. The intent line inflects its noun
// ("1 photo"), the background and paused lines do not ("1 photos"). The intent line takes its
// counts from the leaf if that belongs to the intent's group, otherwise from intentProgress: with
// group "g", a leaf of "other" at 1/2 and progress 2/7, it reads "analyzing 2/7". A total of zero
// leaves the fraction out, so 0/0 is never shown.
TEST(LevelTexts, TheLevelsStatusLine)
{
    const QString g = QStringLiteral("g");
    // The 4 and 10 become "analyzing 4/10"; the name is not part of the line. When a leaf is
    // finding stacks as well, "finding stacks…" takes the place of these counts.
    const auto analysis = session::PelloquintSession::BackgroundAnalysis{QStringLiteral("June"), 4, 10};
    const struct {
        const char* name;
        std::int64_t photos;
        LevelScanValues scan;
        // No value means no line, which is not the same as an empty text. The idle row still has
        // 20 ready groups and 3 with stacks, so those figures alone must not bring the line up.
        std::optional<QString> line;
    } cases[] = {
        {"intent, matching leaf analysing", 24, {.isIntentScanning = true, .intentGroupID = g, .leaf = leaf(g, 3, 24, false)},
         QStringLiteral("24 photos · analyzing 3/24")},
        {"intent, matching leaf finding stacks", 24,
         {.isIntentScanning = true, .intentGroupID = g, .leaf = leaf(g, 24, 24, true)},
         QStringLiteral("24 photos · finding stacks…")},
        {"intent, matching leaf without a total", 1, {.isIntentScanning = true, .intentGroupID = g, .leaf = leaf(g, 0, 0, false)},
         QStringLiteral("1 photo · analyzing…")},
        {"intent, counts of the group", 1,
         {.isIntentScanning = true, .intentGroupID = g, .leaf = leaf(QStringLiteral("other"), 1, 2, false),
          .intentProgress = session::PelloquintSession::ScanCounts{2, 7}},
         QStringLiteral("1 photo · analyzing 2/7")},
        {"intent, counts without a total", 5,
         {.isIntentScanning = true, .intentProgress = session::PelloquintSession::ScanCounts{0, 0}},
         QStringLiteral("5 photos · analyzing…")},
        {"intent of one photo", 1, {.isIntentScanning = true}, QStringLiteral("1 photo · analyzing…")},
        // Background scan: "photos" also for one, and "/20" below 20 groups.
        {"background scan of one photo", 1, {.isScanning = true, .prefixReady = 1, .withStacks = 0},
         QStringLiteral("1 photos · newest 1/20 ready · 0 with stacks")},
        {"background scan analysing a group", 812,
         {.isScanning = true, .prefixReady = 7, .withStacks = 2, .backgroundAnalysis = analysis},
         QStringLiteral("812 photos · newest 7/20 ready · 2 with stacks · analyzing 4/10")},
        {"background scan finding stacks", 812,
         {.isScanning = true, .prefixReady = 7, .withStacks = 2, .leaf = leaf(g, 10, 10, true),
          .backgroundAnalysis = analysis},
         QStringLiteral("812 photos · newest 7/20 ready · 2 with stacks · finding stacks…")},
        {"paused", 812, {.isPaused = true, .prefixReady = 20, .withStacks = 3},
         QStringLiteral("812 photos · newest 20 ready · 3 with stacks (paused)")},
        {"resumable", 1, {.canResume = true, .prefixReady = 4, .withStacks = 1},
         QStringLiteral("1 photos · newest 4 ready · 1 with stacks (paused)")},
        {"idle", 812, {.prefixReady = 20, .withStacks = 3}, std::nullopt},
    };
    // The group is left unset here, which selects the wording for a whole level. The next test
    // sets it and gets the other wording from the same function.
    for (const auto& c : cases)
        EXPECT_EQ(Texts::levelStatusLine({.poolCount = c.photos}, c.scan), c.line) << c.name;
}

// Inside a group the line counts the group's own photos, analysed photos
// and stacks; the scope's ready groups and groups with stacks stay in the
// header's ring and details.
TEST(LevelTexts, AGroupsLineSpeaksOfTheGroupOnly)
{
    const QString g = QStringLiteral("g");
    const auto analysis = session::PelloquintSession::BackgroundAnalysis{QStringLiteral("June"), 4, 10};
    const struct {
        const char* name;
        std::int64_t photos;
        // Figures left at zero still count as being inside a group: the row with empty braces
        // expects "1 photo · 0 analyzed · 0 stacks", not the level's wording. Both nouns are
        // inflected, so one stack reads "1 stack".
        GroupFigures group;
        // The scope's own figures are filled in on purpose, for example 18 groups with stacks
        // beside the group's 2 stacks, so that a mix-up shows. An intent scan of the group keeps
        // its "analyzing 3/24" line in place of the group's figures.
        LevelScanValues scan;
        std::optional<QString> line;
    } cases[] = {
        {"paused", 14, {.analyzed = 14, .stacks = 2}, {.isPaused = true, .prefixReady = 20, .withStacks = 18},
         QStringLiteral("14 photos · 14 analyzed · 2 stacks")},
        {"resumable, one stack", 5, {.analyzed = 3, .stacks = 1}, {.canResume = true, .prefixReady = 4, .withStacks = 9},
         QStringLiteral("5 photos · 3 analyzed · 1 stack")},
        {"background scan elsewhere", 1, {},
         {.isScanning = true, .prefixReady = 7, .withStacks = 2, .backgroundAnalysis = analysis},
         QStringLiteral("1 photo · 0 analyzed · 0 stacks")},
        {"this group analysed now", 24, {.analyzed = 3},
         {.isIntentScanning = true, .intentGroupID = g, .leaf = leaf(g, 3, 24, false)},
         QStringLiteral("24 photos · analyzing 3/24")},
        {"idle", 14, {.analyzed = 14, .stacks = 2}, {.prefixReady = 20, .withStacks = 18}, std::nullopt},
    };
    for (const auto& c : cases) {
        const LevelValues level{.poolCount = c.photos, .group = c.group};
        const std::optional<QString> line = Texts::levelStatusLine(level, c.scan);
        EXPECT_EQ(line, c.line) << c.name;
        // The idle row returns no line, so there is nothing to search and the optional must not be
        // dereferenced.
        if (line) {
            EXPECT_FALSE(line->contains(QStringLiteral("newest"))) << c.name;
            EXPECT_FALSE(line->contains(QStringLiteral("with stacks"))) << c.name;
        }
    }
}

// The choice pairs a kind with an optional text. Progress comes first and forces the status kind;
// after that the axis picks the kind, and the scan supplies the text.
TEST(LevelTexts, TheHeaderChoice)
{
    using Kind = Texts::ScanHeaderChoice::Kind;
    const LevelScanValues scanning{.isScanning = true, .prefixReady = 2, .withStacks = 1};
    const LibraryModelValues regrouping{.isPartitioningAxis = true, .partitioningAxisTitle = QStringLiteral("City")};
    const QString scanLine = QStringLiteral("40 photos · newest 2/20 ready · 1 with stacks");

    // The grouping progress wins, whatever the axis.
    for (BrowserRegroupAxis axis : kit::BrowserRegroupAxes::allCases) {
        // Running through all axes makes a newly added one go through these checks too. It is
        // expected to behave as a plain axis unless it is added to the place condition below.
        const LevelValues level{.poolCount = 40, .axis = axis};
        EXPECT_EQ(Texts::scanHeader(regrouping, level, scanning),
                  (Texts::ScanHeaderChoice{Kind::status, QStringLiteral("Grouping 40 photos by City…")}));
        // On these three axes the scan line is still handed over, but under the placeNaming kind.
        // With 2 groups ready, both kinds carry the same "newest 2/20 ready" text.
        const bool place = axis == BrowserRegroupAxis::location || axis == BrowserRegroupAxis::country
            || axis == BrowserRegroupAxis::city;
        EXPECT_EQ(Texts::scanHeader({}, level, scanning),
                  (Texts::ScanHeaderChoice{place ? Kind::placeNaming : Kind::status, scanLine}));
        // Nothing to say: place levels keep their header (it names places), others have none.
        EXPECT_EQ(Texts::scanHeader({}, level, {}),
                  (Texts::ScanHeaderChoice{place ? Kind::placeNaming : Kind::none, std::nullopt}));
    }
    // A scan is running here as well, yet the level's wait for its first rows wins and the scan
    // line is not shown.
    EXPECT_EQ(Texts::scanHeader({}, {.poolCount = 40, .waitingForFirstRows = true}, scanning),
              (Texts::ScanHeaderChoice{Kind::status, QStringLiteral("Scanning Library…")}));
}

// The number of pending places decides between the two outcomes: above zero the sentence about
// naming is built, at zero the caller's fallback comes back unchanged.
TEST(LevelTexts, ThePlaceNamingHeader)
{
    // The locations are inflected ("1 location", "3 locations") but the photos are not, so a
    // single photo reads "1 photos".
    EXPECT_EQ(Texts::placeNamingHeaderText(812, 1, std::nullopt),
              QStringLiteral("812 photos · naming places, 1 location left · groups update as names arrive"));
    // A fallback is passed although places are pending, to show that it is then ignored.
    EXPECT_EQ(Texts::placeNamingHeaderText(1, 3, QStringLiteral("fallback")),
              QStringLiteral("1 photos · naming places, 3 locations left · groups update as names arrive"));
    EXPECT_EQ(Texts::placeNamingHeaderText(812, 0, QStringLiteral("fallback")), QStringLiteral("fallback"));
    // Without a fallback the result has no value, rather than an empty string.
    EXPECT_FALSE(Texts::placeNamingHeaderText(812, 0, std::nullopt));
}

TEST(LevelTexts, DismissingTheStackCoachRecordsItAndPosts)
{
    auto defaults = platform::DefaultsStore::inMemory();
    platform::NotificationCenter centre;
    QStringList posted;
    // The observer is registered before the dismissal so that it catches the post. It ignores the
    // payload and adds one entry per call, which lets the size below prove a single post.
    centre.observe(ui::firstRunHelpDidChange, &centre, [&](const QVariantMap&) { posted << ui::firstRunHelpDidChange; });
    // If the flag were already set, the check after the dismissal would prove nothing, so the test
    // stops here in that case.
    ASSERT_FALSE(defaults->boolean(QStringLiteral("dedupHelpCoachStackDismissed")));
    Texts::dismissStackCoach(*defaults, centre);
    EXPECT_TRUE(defaults->boolean(QStringLiteral("dedupHelpCoachStackDismissed")));
    EXPECT_EQ(posted.size(), 1);
    // The coach then stays away even where it would qualify.
    defaults->setBool(ui::explainerCompletedKey, true);
    // The explainer is marked as completed first, so that the refusal comes from the dismissal and
    // not from an explainer still to be done.
    EXPECT_FALSE(ui::shouldShowStackCoach(true, true, false, *defaults));
}

} // namespace
