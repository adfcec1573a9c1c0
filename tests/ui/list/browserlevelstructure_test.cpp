// The structure of a level: the root adopting the library's groups while the
// axes match (also with a row pushed), the child levels' leaf pools and
// registrations, ids of groups below the root, and an empty root that
// finishes building.
#include "ui/list/support/levelfixture.h"

#include "kit/browsergroups.h"
#include "ui/list/browserleveldisplay.h"

namespace pq::ui::list {
namespace {

using kit::BrowserAssetGroup;
using kit::BrowserRegroupAxis;
using test::LevelFixture;
using test::photos;
using test::urisOf;

// Builds a group as the library would publish it. The title is the same unless given, so the tests
// tell groups apart by id.
BrowserAssetGroup groupOf(const sources::DedupAssetList& assets, const std::string& id, const std::string& title = "G")
{
    return BrowserAssetGroup(kit::AssetList(assets.begin(), assets.end()), title, id);
}

// Appends the lists in the order given, without sorting or removing duplicates, so the order of a
// joined pool is the caller's.
sources::DedupAssetList join(std::initializer_list<sources::DedupAssetList> lists)
{
    sources::DedupAssetList out;
    for (const auto& list : lists)
        out.insert(out.end(), list.begin(), list.end());
    return out;
}

class LevelStructure : public LevelFixture {};

TEST_F(LevelStructure, TheRootAdoptsTheLibrarysGroupsOnlyWhileTheAxesMatchAlsoWhilePushed)
{
    const auto a = photos("a", 3, 1.7e9);
    // 400 days is longer than any year, so the two sets fall into different years wherever the
    // first one starts.
    const auto b = photos("b", 2, 1.7e9 + 86400 * 400);
    m_library.setAssets(join({a, b}));
    // The test supplies the partition itself; the root is expected to take over these groups and
    // ids, not to compute its own.
    m_library.publishRootGroups({groupOf(b, "g-b"), groupOf(a, "g-a")}, BrowserRegroupAxis::kitDefault);
    BrowserLevelModel& root = makeRoot();
    ASSERT_TRUE(patched(root));
    EXPECT_EQ(root.structure()->structureGroupCount(), 2);
    EXPECT_FALSE(root.structure()->isLeafPool());
    ASSERT_EQ(root.listing()->allRows().size(), 2u);
    EXPECT_FALSE(root.structure()->isBuildingStructure());

    // Choosing an axis sends one request to the library and drops the old groups at once. Until
    // the answer comes the root has no groups or rows and shows progress.
    root.structure()->setRegroupAxis(BrowserRegroupAxis::year);
    EXPECT_EQ(m_library.rootAxisRequests, std::vector<BrowserRegroupAxis>{BrowserRegroupAxis::year});
    EXPECT_TRUE(root.structure()->isBuildingStructure());
    EXPECT_TRUE(root.pipeline()->waitingForFirstRows());
    EXPECT_TRUE(root.display()->showsEmptyProgress());
    EXPECT_EQ(root.structure()->structureGroupCount(), 0);
    EXPECT_TRUE(root.listing()->displayRows().empty());

    // Published for another axis than the level's: ignored.
    m_library.assignRootAxis(BrowserRegroupAxis::month);
    // One group is published here, so a count that stays 0 shows it was not adopted.
    m_library.publishRootGroups({groupOf(join({a, b}), "month:x")}, BrowserRegroupAxis::month);
    settle();
    EXPECT_EQ(root.structure()->structureGroupCount(), 0);

    // The library's axis is set back to the level's, so that the next groups match again.
    m_library.assignRootAxis(BrowserRegroupAxis::year);
    // Taken before publishing, so that the wait for `before + 1` needs a new patch and is not met
    // by an earlier one.
    const auto before = root.pipeline()->appliedPatchCount();
    m_library.publishRootGroups({groupOf(b, "year:b"), groupOf(a, "year:a")}, BrowserRegroupAxis::year);
    // No settle() in between: the groups are adopted while the library publishes them, and only
    // the rows have to wait for a patch.
    EXPECT_EQ(root.structure()->structureGroupCount(), 2);
    EXPECT_EQ(root.structure()->paintedAxis(), BrowserRegroupAxis::year);
    // The progress stays until the first patch lands.
    EXPECT_TRUE(root.structure()->isBuildingStructure());
    ASSERT_TRUE(patched(root, before + 1));
    EXPECT_FALSE(root.structure()->isBuildingStructure());
    EXPECT_FALSE(root.pipeline()->waitingForFirstRows());

    // With a child level open on top, the root must still adopt what the library publishes. A
    // single group then makes it a leaf under the library's id, "year:all", not under an id made
    // from the photos.
    root.activation()->activateRowID(QStringLiteral("year:a"));
    ASSERT_TRUE(root.activation()->isPushed());
    m_library.publishRootGroups({groupOf(join({a, b}), "year:all")}, BrowserRegroupAxis::year);
    EXPECT_EQ(root.structure()->structureGroupCount(), 1);
    EXPECT_TRUE(root.structure()->isLeafPool());
    EXPECT_EQ(root.structure()->leafGroupID(), "year:all");
}

// A scope selected with a remembered axis (the next start, a folder added
// back): the root shows that axis and its groups, whatever axis it had.
TEST_F(LevelStructure, TheRootFollowsTheAxisRestoredForANewlySelectedScope)
{
    const auto a = photos("a", 3, 1.7e9);
    const auto b = photos("b", 2, 1.7e9 + 86400 * 400);
    m_library.setAssets(join({a, b}));
    m_library.publishRootGroups({groupOf(b, "g-b"), groupOf(a, "g-a")}, BrowserRegroupAxis::kitDefault);
    BrowserLevelModel& root = makeRoot();
    ASSERT_TRUE(patched(root));

    // Here the change comes from the library, the reverse of setRegroupAxis(). The root takes the
    // axis over at once, and must not send it back as a request.
    m_library.restoreRootAxis(BrowserRegroupAxis::cameraModel);
    EXPECT_EQ(root.structure()->regroupAxis(), BrowserRegroupAxis::cameraModel);
    // Not a choice of the root's: nothing asked of the library.
    EXPECT_TRUE(m_library.rootAxisRequests.empty());
    // The first groups have already been patched in, so the count is needed to wait for the rows
    // of the restored axis.
    const auto before = root.pipeline()->appliedPatchCount();
    m_library.publishRootGroups({groupOf(a, "camera:a"), groupOf(b, "camera:b")}, BrowserRegroupAxis::cameraModel);
    ASSERT_TRUE(patched(root, before + 1));
    EXPECT_EQ(root.structure()->structureGroupCount(), 2);
    EXPECT_EQ(root.listing()->allRows().size(), 2u);
    EXPECT_FALSE(root.structure()->isBuildingStructure());
}

TEST_F(LevelStructure, ChildLevelsOnSmartGroupsWithoutCascade)
{
    // An empty pool: a leaf of the empty list's id; nothing registered.
    BrowserLevelModel& empty = makeChild({}, std::nullopt, "empty");
    ASSERT_TRUE(patched(empty));
    EXPECT_TRUE(empty.structure()->isLeafPool());
    EXPECT_EQ(empty.structure()->leafGroupID(), "∅|∅|0");
    // Both task ids start with the leaf id and name the axis, where a level without an axis of its
    // own counts as kitDefault. The structure id carries two more parts than the place-name one.
    EXPECT_EQ(empty.structure()->structureTaskID(), "∅|∅|0|kitDefault|Group|0");
    EXPECT_EQ(empty.structure()->placeNamesTaskID(), "∅|∅|0|kitDefault");

    // One photo: a leaf without a snapshot; nothing registered.
    const auto one = photos("one", 1);
    BrowserLevelModel& single = makeChild(one, std::nullopt, "one");
    ASSERT_TRUE(patched(single));
    EXPECT_TRUE(single.structure()->isLeafPool());
    EXPECT_EQ(single.structure()->leafGroupID(), session::GroupScanSnapshot::groupID(one));
    EXPECT_TRUE(m_session->workOrder().empty());

    // A pool the session knows is one group even where it would split.
    const auto spread = join({photos("x", 2, 1.7e9), photos("y", 2, 1.7e9 + 86400 * 30)});
    const std::string id = session::GroupScanSnapshot::groupID(spread);
    // Registered before the level is made, so that the level finds the id already known. The scan
    // is held back, which is why the row is still pending at the end.
    registerPaused({session::test::registration(id, spread)});
    BrowserLevelModel& known = makeChild(spread, std::nullopt, "known");
    ASSERT_TRUE(patched(known));
    EXPECT_TRUE(known.structure()->isLeafPool());
    EXPECT_EQ(known.structure()->leafGroupID(), id);
    ASSERT_EQ(known.listing()->allRows().size(), 1u);
    EXPECT_TRUE(known.listing()->allRows().front()->isPendingScan);
}

TEST_F(LevelStructure, ChildLevelsRegisterTheirGroupsOnlyWhenTheyCannotDrillFurther)
{
    // Three photos, two and one, each set three days after the last. The first is from 14 November
    // 2023 and the last from six days later, so a year axis gives one group and a day axis three.
    const auto day1 = photos("d1", 3, 1.7e9);
    const auto day2 = photos("d2", 2, 1.7e9 + 86400 * 3);
    const auto day3 = photos("d3", 1, 1.7e9 + 86400 * 6);
    const auto pool = join({day1, day2, day3});

    // Cascading on an axis with a drill-down axis: nothing registered.
    BrowserLevelModel& years = makeChild(pool, BrowserRegroupAxis::year, "year:x", true);
    ASSERT_TRUE(patched(years));
    EXPECT_EQ(years.structure()->paintedAxis(), BrowserRegroupAxis::year);
    EXPECT_EQ(years.structure()->structureGroupCount(), 1);
    EXPECT_TRUE(m_session->workOrder().empty());

    // Days: each group of two or more, under its photos' id, its bucket
    // kept for the session.
    BrowserLevelModel& days = makeChild(pool, BrowserRegroupAxis::day, "month:x", false);
    ASSERT_TRUE(patched(days));
    EXPECT_EQ(days.structure()->structureGroupCount(), 3);
    EXPECT_FALSE(days.structure()->isLeafPool());
    const std::string id1 = session::GroupScanSnapshot::groupID(day1);
    const std::string id2 = session::GroupScanSnapshot::groupID(day2);
    // The later day comes first. The third day is a group of its own but has one photo, so it is
    // shown without being registered.
    EXPECT_EQ(m_session->workOrder(), (std::vector<std::string>{id2, id1}));
    // An assertion that stops the test, since the next line dereferences the optional.
    ASSERT_TRUE(m_session->queue().items().at(id1).bucketKey);
    EXPECT_TRUE(m_session->queue().items().at(id1).bucketKey->starts_with("day:"));
}

TEST_F(LevelStructure, AOneGroupPartitionSpanningThePoolIsALeafUnderTheLevelsOwnIDWhenItIsThatBucket)
{
    // All three photos share one day, so the day partition has a single group that covers the
    // pool. "probe" is not the id of that bucket, so the leaf falls back to the id made from its
    // photos.
    const auto day = photos("d", 3, 1.7e9);
    BrowserLevelModel& probe = makeChild(day, BrowserRegroupAxis::day, "probe");
    ASSERT_TRUE(patched(probe));
    const std::string contentID = session::GroupScanSnapshot::groupID(day);
    EXPECT_TRUE(probe.structure()->isLeafPool());
    EXPECT_EQ(probe.structure()->leafGroupID(), contentID);

    // A drill into the same bucket (the root's day group) keeps the root's id:
    // the session knows it by that id already.
    const std::string dayKey =
        kit::BrowserAxisBucket::bucket(*day.front(), BrowserRegroupAxis::day).value().id;
    // The same photos and axis as before; only the key differs. It now equals the bucket's id, and
    // the leaf keeps it.
    BrowserLevelModel& same = makeChild(day, BrowserRegroupAxis::day, dayKey);
    ASSERT_TRUE(patched(same));
    EXPECT_TRUE(same.structure()->isLeafPool());
    EXPECT_EQ(same.structure()->leafGroupID(), dayKey);
}

TEST_F(LevelStructure, OpeningAGroupWithARememberedAxisShowsThatAxisAndCascades)
{
    const auto pool = photos("p", 4);
    // The remembered axis is stored under the level's path key, and has to be there before the
    // level is made.
    m_library.sticky["loc:1"] = BrowserRegroupAxis::month;
    // Day and no cascading are passed in, but the remembered month wins on both counts.
    BrowserLevelModel& level = makeChild(pool, BrowserRegroupAxis::day, "loc:1", false);
    EXPECT_EQ(level.structure()->regroupAxis(), BrowserRegroupAxis::month);
    EXPECT_TRUE(level.structure()->allowsCascade());
    // A choice made on the level is written back under the same key, so month is replaced by year.
    level.structure()->setRegroupAxis(BrowserRegroupAxis::year);
    EXPECT_EQ(m_library.sticky.at("loc:1"), BrowserRegroupAxis::year);
}

TEST_F(LevelStructure, TwoPlacesWithPhotosOfOneDayShowTwoDayGroupsWithTheirOwnStateAndStacks)
{
    const kit::GeoLocation paris{48.85, 2.35, 10};
    const kit::GeoLocation rome{41.9, 12.5, 10};
    const auto parisDay = photos("paris", 3, 1.7e9, paris);
    const auto parisNext = photos("parisnext", 2, 1.7e9 + 86400 * 2, paris);
    // One minute after the Paris photos, so on the same day. The id is made from the photos and
    // not from the day, which keeps the two groups apart.
    const auto romeDay = photos("rome", 3, 1.7e9 + 60, rome);
    const auto romeNext = photos("romenext", 2, 1.7e9 + 86400 * 2 + 60, rome);
    const std::string parisID = session::GroupScanSnapshot::groupID(parisDay);
    const std::string romeID = session::GroupScanSnapshot::groupID(romeDay);
    ASSERT_NE(parisID, romeID);
    // As the library registers a location partition: the days below each
    // place under their photos' id.
    m_session->setScanGroups({session::test::registration(parisID, parisDay),
                              session::test::registration(romeID, romeDay)}, std::nullopt);
    // The scan has to finish first: the rows are expected to show a finished state, and the leaf
    // below needs the stacks.
    ASSERT_TRUE(scanEnds());
    ASSERT_TRUE(m_session->groupScans().at(parisID).plan);

    // Each place gets a second day two days later, so the level has two day groups and does not
    // become a leaf itself.
    BrowserLevelModel& inParis = makeChild(join({parisDay, parisNext}), BrowserRegroupAxis::day, "loc:paris");
    BrowserLevelModel& inRome = makeChild(join({romeDay, romeNext}), BrowserRegroupAxis::day, "loc:rome");
    ASSERT_TRUE(patched(inParis));
    ASSERT_TRUE(patched(inRome));
    const auto rowOf = [](const BrowserLevelModel& level, const std::string& id) { return level.listing()->rowWithID(id); };
    ASSERT_TRUE(rowOf(inParis, parisID));
    ASSERT_TRUE(rowOf(inRome, romeID));
    EXPECT_EQ(rowOf(inParis, parisID)->memberAssetURIs, urisOf(parisDay));
    EXPECT_EQ(rowOf(inRome, romeID)->memberAssetURIs, urisOf(romeDay));
    EXPECT_FALSE(rowOf(inParis, parisID)->isPendingScan);
    // The lookup finds nothing for an id that belongs to the other place, although both groups are
    // of the same day.
    EXPECT_FALSE(rowOf(inParis, romeID));

    // Opening Paris' day gives a leaf under the id the session knows, with
    // Paris' stacks only.
    inParis.activation()->activateRowID(QString::fromStdString(parisID));
    BrowserLevelModel* day = inParis.activation()->childLevel();
    ASSERT_TRUE(day);
    ASSERT_TRUE(patched(*day));
    EXPECT_TRUE(day->structure()->isLeafPool());
    EXPECT_EQ(day->structure()->leafGroupID(), parisID);
    // Without this, an empty list would let the loops below pass without checking anything.
    ASSERT_FALSE(day->listing()->scanRowsBase().empty());
    for (const auto& row : day->listing()->scanRowsBase())
        for (const auto& uri : row->memberAssetURIs)
            EXPECT_TRUE(uri.find("paris") != std::string::npos) << uri;
}

TEST_F(LevelStructure, AnEmptyAlbumOnYearEndsBuilding)
{
    // Set before the root is made, so it starts on an axis for which no groups are ever published.
    // It still has to apply a patch and leave the building state.
    m_library.assignRootAxis(BrowserRegroupAxis::year);
    BrowserLevelModel& root = makeRoot("Empty Album");
    ASSERT_TRUE(patched(root));
    EXPECT_FALSE(root.structure()->isBuildingStructure());
    EXPECT_FALSE(root.display()->showsEmptyProgress());
    EXPECT_TRUE(root.listing()->displayRows().empty());
    EXPECT_FALSE(root.listing()->completedEmptyKind());
}

TEST_F(LevelStructure, ARootWhoseAxisPartitionEndsWithoutGroupsStopsBuildingWhenTheLibraryIsIdle)
{
    m_library.setAssets(photos("p", 3));
    m_library.publishRootGroups({groupOf(m_library.assets(), "g")}, BrowserRegroupAxis::kitDefault);
    BrowserLevelModel& root = makeRoot();
    ASSERT_TRUE(patched(root));
    // Marks the library as busy before the axis changes. An empty list of groups published
    // meanwhile may be an interim result, so the root goes on building.
    m_library.setPartitioning(true);
    root.structure()->setRegroupAxis(BrowserRegroupAxis::cameraModel);
    m_library.publishRootGroups({}, BrowserRegroupAxis::cameraModel);
    settle();
    EXPECT_TRUE(root.structure()->isBuildingStructure());
    const auto before = root.pipeline()->appliedPatchCount();
    // Going idle makes the empty result final. No groups are published again; this change alone
    // has to bring the patch that ends building.
    m_library.setPartitioning(false);
    ASSERT_TRUE(patched(root, before + 1));
    EXPECT_FALSE(root.structure()->isBuildingStructure());
    EXPECT_FALSE(root.display()->showsEmptyProgress());
}

} // namespace
} // namespace pq::ui::list
