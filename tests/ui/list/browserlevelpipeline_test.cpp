// The rows of a level: the status patch debounced on the clock (a burst is
// one patch, an immediate one wins, an axis change drops the one under
// way), the overlay and the display caches (the single-photo cap, the
// reasons an empty list is empty), and a pop that catches up at once.
#include "ui/list/support/levelfixture.h"

#include "decisions/reviewdecisionstore.h"
#include "kit/imageinfo.h"
#include "ui/common/firstrunhelp.h"
#include "ui/list/browserleveldisplay.h"

namespace pq::ui::list {
namespace {

using namespace std::chrono_literals;
using kit::BrowserAssetGroup;
using kit::BrowserListFilter;
using kit::BrowserRegroupAxis;
using kit::BrowserRow;
using Kind = ui::CompletedPoolEmptyKind::Kind;
using test::LevelFixture;
using test::photos;

// The title is the same for each group made here, so only the id, "g-a" or "g-b", tells two
// published groups apart.
BrowserAssetGroup groupOf(const sources::DedupAssetList& assets, const std::string& id)
{
    return BrowserAssetGroup(kit::AssetList(assets.begin(), assets.end()), "G", id);
}

// The id is "single:" followed by the photo's URI. Tests build the same string again to activate a
// row or to compare ids, so a change of the prefix here has to be made there too.
BrowserRow singleRow(const sources::DedupAssetRef& asset)
{
    BrowserRow row;
    row.id = "single:" + asset->uri();
    row.kind = BrowserRow::Kind::singleton;
    row.title = "Photo";
    row.memberCount = 1;
    row.memberAssetURIs = {asset->uri()};
    row.startDate = row.endDate = asset->creationDate();
    return row;
}

// The kind is left at the default of BrowserRow, which the single-photo cap test relies on being
// group. The dates come from the first and last photo, so the list must not be empty and should
// run from oldest to newest, or the row would end before it starts.
BrowserRow pendingGroupRow(const std::string& id, const sources::DedupAssetList& assets)
{
    BrowserRow row;
    row.id = id;
    row.title = id;
    row.memberCount = std::int64_t(assets.size());
    row.isPendingScan = true;
    std::vector<std::string> uris;
    for (const auto& asset : assets)
        uris.push_back(asset->uri());
    row.memberAssetURIs = std::move(uris);
    row.startDate = assets.front()->creationDate();
    row.endDate = assets.back()->creationDate();
    return row;
}

std::vector<std::string> idsOf(const std::vector<BrowserRow>& rows)
{
    std::vector<std::string> ids;
    for (const auto& row : rows)
        ids.push_back(row.id);
    return ids;
}

// m_a and m_b stay empty until patchedRoot has run, so a test that reads them calls it first. The
// test of ranked pools does without and builds child levels directly.
class LevelPipeline : public LevelFixture {
protected:
    // A root over two library groups, patched once.
    BrowserLevelModel& patchedRoot()
    {
        // Two sets of three photos, the second taken 40 days after the first, so the groups never
        // share a date and their order by date is settled.
        m_a = photos("a", 3, 1.7e9);
        m_b = photos("b", 3, 1.7e9 + 86400 * 40);
        sources::DedupAssetList all = m_a;
        all.insert(all.end(), m_b.begin(), m_b.end());
        m_library.setAssets(all);
        // Published with the newer group first.
        m_library.publishRootGroups({groupOf(m_b, "g-b"), groupOf(m_a, "g-a")}, BrowserRegroupAxis::kitDefault);
        BrowserLevelModel& root = makeRoot();
        // An expectation and not an assertion, because the ASSERT macros of GoogleTest return
        // without a value and cannot stand in a function that returns a reference. A failure here
        // is recorded and the test goes on.
        EXPECT_TRUE(patched(root));
        settle();
        return root;
    }

    sources::DedupAssetList m_a;
    sources::DedupAssetList m_b;
};

// The last signal comes at 63 ms and the loop leaves the clock at 70 ms, still within 80 ms of the
// first signal, so a patch must be pending and none applied.
TEST_F(LevelPipeline, TenCounterSignalsWithin80msGiveOnePatch)
{
    BrowserLevelModel& root = patchedRoot();
    const auto before = root.pipeline()->appliedPatchCount();
    for (int i = 0; i < 10; ++i) {
        Q_EMIT m_session->scan().scanFinishedCountChanged();
        m_clock.advance(7ms);
    }
    EXPECT_TRUE(root.pipeline()->isStatusPatchPending());
    settle();
    // Settling alone must not let the patch through; it takes the clock reaching the end of the
    // delay, which the next advance of 80 ms brings about at 150 ms.
    EXPECT_EQ(root.pipeline()->appliedPatchCount(), before);
    m_clock.advance(80ms);
    ASSERT_TRUE(patched(root, before + 1));
    settle();
    // A further second gives a second patch, left over from one of the ten signals, time to show
    // itself in the count.
    m_clock.advance(1s);
    settle();
    EXPECT_EQ(root.pipeline()->appliedPatchCount(), before + 1);
}

// The signal schedules a debounced patch and the direct call an immediate one. One patch may come
// of the two.
TEST_F(LevelPipeline, AnImmediatePatchWinsOverAPendingDebouncedOne)
{
    BrowserLevelModel& root = patchedRoot();
    const auto before = root.pipeline()->appliedPatchCount();
    Q_EMIT m_session->scan().groupsWithStacksCountChanged();
    root.pipeline()->scheduleStatusPatch(true);
    // Asynchronous even when immediate.
    EXPECT_EQ(root.pipeline()->appliedPatchCount(), before);
    ASSERT_TRUE(patched(root, before + 1));
    // Well past the 80 ms delay, so a debounced patch that had survived the immediate one would
    // have run and raised the count to two above the start.
    m_clock.advance(200ms);
    settle();
    EXPECT_EQ(root.pipeline()->appliedPatchCount(), before + 1);
}

// The patch is caught between its start and its result: the delay has run out, but nothing has
// settled when the axis changes. A result that still came in would have been worked out for the
// old axis.
TEST_F(LevelPipeline, AnAxisChangeDropsThePatchUnderWay)
{
    BrowserLevelModel& root = patchedRoot();
    const auto before = root.pipeline()->appliedPatchCount();
    Q_EMIT m_session->scan().isScanningChanged();
    m_clock.advance(80ms); // the patch's worker starts
    root.structure()->setRegroupAxis(BrowserRegroupAxis::month);
    settle();
    // An unchanged count shows the late result was dropped and not applied. The base rows are gone
    // as well, and the level waits for its first rows again as a new one would.
    EXPECT_EQ(root.pipeline()->appliedPatchCount(), before);
    EXPECT_TRUE(root.listing()->scanRowsBase().empty());
    EXPECT_TRUE(root.pipeline()->waitingForFirstRows());
}

TEST_F(LevelPipeline, TheSinglePhotoCapShowsGroupsFirstAndCountsTheRest)
{
    BrowserLevelModel& root = patchedRoot();
    const auto singles = photos("s", 60, 1.6e9);
    // Rows name their photos by URI only, so the photos are made known to the library before a
    // patch refers to them.
    m_library.addKnown(singles);
    std::vector<BrowserRow> rows;
    for (int g = 0; g < 3; ++g) {
        const auto members = photos("g" + std::to_string(g), 2, 1.8e9 + g);
        m_library.addKnown(members);
        rows.push_back(pendingGroupRow("group" + std::to_string(g), members));
    }
    for (const auto& asset : singles)
        rows.push_back(singleRow(asset));

    // The display rows are read with no settle in between, so the patch has to be overlaid, sorted
    // and capped by the time this call returns.
    root.pipeline()->applyPatchRows(rows);
    const auto& shown = root.listing()->displayRows();
    // The cap is 48 single photos and groups do not count towards it: 3 groups and 48 of the 60
    // photos make 51 rows, and the other 12 are the overflow.
    ASSERT_EQ(shown.size(), 51u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(shown[std::size_t(i)]->kind, BrowserRow::Kind::group);
    EXPECT_EQ(root.listing()->singletonOverflow(), 12);
    EXPECT_EQ(root.rowsModel()->count(), 51);

    // The three groups stay because a group whose scan is pending is still listed among the
    // duplicates, although it has no recoverable count. With the single photos filtered out
    // nothing is left to overflow.
    m_options.setListFilter(BrowserListFilter::duplicatesOnly);
    EXPECT_EQ(root.listing()->displayRows().size(), 3u);
    EXPECT_EQ(root.listing()->singletonOverflow(), 0);
    // The count runs from the start of the test, so the patch before the filter change must not
    // have purged thumbnails.
    EXPECT_EQ(m_thumbnailPurges, 1);

    m_options.setListFilter(BrowserListFilter::unranked);
    // The groups were added first, so the cut keeps all three and the photos 0 to 47. That is
    // exactly the cap, the largest number that gives no overflow.
    rows.resize(3 + 48);
    root.pipeline()->applyPatchRows(rows);
    EXPECT_EQ(root.listing()->displayRows().size(), 51u);
    EXPECT_EQ(root.listing()->singletonOverflow(), 0);
    // Newest first: the sort puts the newer groups before the older photos,
    // and the photos keep their order among themselves.
    std::vector<std::string> singleIDs;
    for (const auto& row : root.listing()->displayRows())
        if (row->kind == BrowserRow::Kind::singleton)
            singleIDs.push_back(row->id);
    std::vector<std::string> expected;
    // The patch gave the photos as 0 to 47 and the list must show them as 47 down to 0.
    for (int i = 47; i >= 0; --i)
        expected.push_back("single:" + singles[std::size_t(i)]->uri());
    EXPECT_EQ(singleIDs, expected);
}

// The photos are ranked before the patch, so the overlay takes out all three rows and the level
// has had rows but lists none. The reason then depends on the filter in force.
TEST_F(LevelPipeline, AListTheOverlayEmptiedSaysWhyByFilter)
{
    BrowserLevelModel& root = patchedRoot();
    auto& store = *m_session->decisions().store();
    std::vector<BrowserRow> rows;
    for (const auto& asset : m_a) {
        store.keep(asset, false);
        rows.push_back(singleRow(asset));
    }
    root.pipeline()->applyPatchRows(rows);
    settle();
    EXPECT_TRUE(root.listing()->allRows().empty());
    EXPECT_EQ(root.listing()->completedEmptyKind(), std::optional(Kind::AllRanked));
    EXPECT_EQ(root.listing()->sectionTitle(), "");
    m_options.setListFilter(BrowserListFilter::duplicatesOnly);
    EXPECT_EQ(root.listing()->completedEmptyKind(), std::optional(Kind::DuplicatesFinished));
    // Showing completed rows puts the three back into allRows, and a list with rows has no reason
    // to be empty. allRows is counted before the list filter, so the duplicates filter still in
    // force does not lower the number.
    m_options.setShowCompleted(true);
    EXPECT_FALSE(root.listing()->completedEmptyKind());
    EXPECT_EQ(root.listing()->allRows().size(), 3u);
    m_options.setShowCompleted(false);
    // Under this filter the ranked photos give no reason for an empty list, even with completed
    // rows switched off again.
    m_options.setListFilter(BrowserListFilter::everything);
    EXPECT_FALSE(root.listing()->completedEmptyKind());
}

// The cases sit on both sides of the limit: 400 ranked photos give AllRanked, 401 give no reason,
// and 400 with a single unranked one give none either.
TEST_F(LevelPipeline, AnEmptyUnrankedListIsAllRankedForAPoolOfAtMost400RankedPhotos)
{
    struct Case {
        const char* name;
        int photos;
        bool tombstone;
        std::optional<Kind> expected;
    };
    const Case cases[] = {
        {"400 ranked", 400, false, Kind::AllRanked},
        {"401 ranked", 401, false, std::nullopt},
        {"one tombstoned among 400", 400, true, std::nullopt},
    };
    for (const Case& c : cases) {
        // The cases share one decision store. The prefixes "r400", "r401" and "r400t" differ,
        // which keeps the decisions of one case off the photos of the next.
        const auto pool = photos(std::string("r") + std::to_string(c.photos) + (c.tombstone ? "t" : ""), c.photos);
        auto& store = *m_session->decisions().store();
        for (std::size_t i = 0; i < pool.size(); ++i) {
            kit::ImageInfo info;
            // The photos take turns at three ways of being ranked: a keep in the store, a record
            // that hides the photo, and a record with a favourite value. For the last, false
            // counts as well, since what matters is that the value is set.
            switch (i % 3) {
            case 0:
                store.keep(pool[i], false);
                break;
            case 1:
                info.isHidden = true;
                pool[i]->setImageInfo(info);
                break;
            default:
                info.isFavorite = false;
                pool[i]->setImageInfo(info);
                break;
            }
        }
        // The first photo has index 0 and so was ranked by a keep, which is why clearing the keep
        // is enough to make it unranked.
        if (c.tombstone)
            store.clearKeep(pool.front()->uri());
        BrowserLevelModel& level = makeChild(pool, std::nullopt, std::string("pool:") + c.name);
        ASSERT_TRUE(patched(level)) << c.name;
        settle();
        // With an empty patch there are no rows to judge, so the reason has to come from the
        // photos of the pool itself.
        level.pipeline()->applyPatchRows({});
        EXPECT_FALSE(level.display()->showsEmptyProgress()) << c.name;
        EXPECT_EQ(level.listing()->completedEmptyKind(), c.expected) << c.name;
    }
}

// A keep and a reject both take their row out, and made without a settle between them they must
// lead to a single overlay. The spy is set up after the patch so that it counts that overlay
// alone.
TEST_F(LevelPipeline, StoreSignalsOfOneTurnGiveOneOverlayAndAPopCatchesUpAtOnce)
{
    BrowserLevelModel& root = patchedRoot();
    root.pipeline()->applyPatchRows({singleRow(m_a[0]), singleRow(m_a[1]), singleRow(m_b[0])});
    ASSERT_EQ(root.listing()->allRows().size(), 3u);
    QSignalSpy overlays(root.listing(), &BrowserLevelListing::allRowsChanged);
    auto& store = *m_session->decisions().store();
    store.keep(m_a[0], false);
    store.reject(m_a[1]);
    settle();
    EXPECT_EQ(overlays.count(), 1);
    EXPECT_EQ(idsOf(root.listing()->allRowValues()), std::vector<std::string>{"single:" + m_b[0]->uri()});

    // Pushed: decisions wait, nothing is shown.
    root.activation()->activateRowID(QString::fromStdString("single:" + m_b[0]->uri()));
    ASSERT_TRUE(root.activation()->isPushed());
    EXPECT_TRUE(root.listing()->displayRows().empty());
    EXPECT_EQ(root.rowsModel()->count(), 0);
    // The row's only photo is now ranked, yet allRows still holds the row after settling, because
    // a pushed level puts the overlay off until the pop.
    store.keep(m_b[0], true);
    settle();
    EXPECT_EQ(root.listing()->allRows().size(), 1u);

    // Read before the pop, since finishing the queue also brings on a further patch, which the
    // last line waits for.
    const auto before = root.pipeline()->appliedPatchCount();
    root.activation()->finishReviewQueue();
    // Checked without settling: the overlay put off while pushed must be made up within the call,
    // or the ranked row would be seen for a moment after the return.
    EXPECT_TRUE(root.listing()->allRows().empty());
    EXPECT_EQ(root.listing()->completedEmptyKind(), std::optional(Kind::AllRanked));
    ASSERT_TRUE(patched(root, before + 1));
}

TEST_F(LevelPipeline, RecordsLoadedForSomePhotosReachOnlyTheirRows)
{
    // Groups hydrated one after another: each load names its photos, and
    // only the rows holding them are overlaid and shown anew, ending where a
    // whole overlay ends.
    BrowserLevelModel& root = patchedRoot();
    std::vector<sources::DedupAssetList> groups;
    std::vector<BrowserRow> rows;
    for (int g = 0; g < 12; ++g) {
        groups.push_back(photos("h" + std::to_string(g), 3, 1.8e9 + 86400.0 * g));
        m_library.addKnown(groups.back());
        BrowserRow row = pendingGroupRow("hydrated" + std::to_string(g), groups.back());
        row.isPendingScan = false;
        rows.push_back(row);
    }
    root.pipeline()->applyPatchRows(rows);
    // Settled before the counters are read and the spies set up, so that they see the two loads
    // and nothing of the first patch.
    settle();
    ASSERT_EQ(root.rowsModel()->count(), 12);
    const auto wholeBefore = root.listing()->wholeOverlayCount();
    const auto partialBefore = root.listing()->partialOverlayCount();
    QSignalSpy resets(root.rowsModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(root.rowsModel(), &QAbstractItemModel::dataChanged);
    auto& store = *m_session->decisions().store();

    // Every photo of group 4 comes with a record that hides it; one photo of
    // group 7 is a favourite.
    const auto record = [](const sources::DedupAssetRef& asset, bool hidden, std::optional<bool> favourite) {
        kit::ImageInfo info;
        info.analysisVersion = 2;
        info.isHidden = hidden;
        info.isFavorite = favourite;
        asset->setImageInfo(info);
    };
    for (const auto& asset : groups[4])
        record(asset, true, std::nullopt);
    // The records are set on the photos first and the URIs named after, because the overlay this
    // starts reads the records. Named too early, the photos would be judged as still unranked.
    store.raiseRatingsHydrateGeneration(test::urisOf(groups[4]));
    // Settling between the loads keeps them apart. Named in one turn they could be taken together,
    // and the count of partial overlays would not rise by two.
    settle();
    record(groups[7][1], false, true);
    store.raiseRatingsHydrateGeneration({groups[7][1]->uri()});
    settle();

    EXPECT_EQ(root.listing()->wholeOverlayCount(), wholeBefore);
    EXPECT_EQ(root.listing()->partialOverlayCount(), partialBefore + 2);
    EXPECT_EQ(resets.count(), 0);
    // Group 4 loses all its photos and its row is removed, which is no dataChanged signal. Group 7
    // keeps two unranked photos, so its row stays and accounts for the one change. The list goes
    // from 12 rows to 11.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(root.rowsModel()->lastUpdate(), BrowserRowListModel::Update::changes);
    EXPECT_EQ(root.rowsModel()->count(), 11);
    EXPECT_EQ(root.rowsModel()->indexOfID(std::string("hydrated4")), -1);

    const std::vector<BrowserRow> partial = root.listing()->allRowValues();
    const std::vector<BrowserRow> shown = rowValues(root.listing()->displayRows());
    // The rows were copied beforehand. A whole overlay over the same records must give them again,
    // or the partial ones have drifted from it.
    root.listing()->applyDecisionOverlay();
    EXPECT_EQ(root.listing()->allRowValues(), partial);
    EXPECT_EQ(rowValues(root.listing()->displayRows()), shown);
}

TEST_F(LevelPipeline, TheStackCoachShowsAtTheRootOnlyWithAStackShownAndTheHelpDone)
{
    BrowserLevelModel& root = patchedRoot();
    // A single photo's row serves as a base, and the fields that make it a stack of two with one
    // recoverable photo are set over it.
    BrowserRow stack = singleRow(m_a[0]);
    stack.id = "stack";
    stack.kind = BrowserRow::Kind::stack;
    stack.memberCount = 2;
    stack.recoverableCount = 1;
    stack.isDuplicateContent = true;
    stack.memberAssetURIs = {m_a[0]->uri(), m_a[1]->uri()};
    root.pipeline()->applyPatchRows({stack});
    EXPECT_FALSE(root.display()->showStackCoach());
    m_helpDefaults->setBool(ui::explainerCompletedKey, true);
    // The flag is written straight to the defaults, so the display is asked to read the help state
    // again.
    root.display()->refreshHelp();
    EXPECT_TRUE(root.display()->showStackCoach());
    // The coach gives way while the help mode is active and comes back when it ends, with no new
    // patch.
    m_help.setWhatsThisModeActive(true);
    EXPECT_TRUE(root.display()->whatsThisActive());
    EXPECT_FALSE(root.display()->showStackCoach());
    m_help.setWhatsThisModeActive(false);
    EXPECT_TRUE(root.display()->showStackCoach());

    // The help is done and the stack is the same, so being a child level is the one thing left
    // that keeps the coach away.
    BrowserLevelModel& child = makeChild(m_a, std::nullopt, "child");
    ASSERT_TRUE(patched(child));
    child.pipeline()->applyPatchRows({stack});
    EXPECT_FALSE(child.display()->showStackCoach());
}

TEST_F(LevelPipeline, CoverSizeFollowsZoomAndShownRows)
{
    BrowserLevelModel& root = patchedRoot();
    EXPECT_EQ(root.display()->coverSize(), 80);
    const auto many = photos("m", 100, 1.5e9);
    m_library.addKnown(many);
    std::vector<BrowserRow> rows;
    // Each row takes two neighbouring photos, row 0 the photos 0 and 1 and row 49 the photos 98
    // and 99, so the 100 photos are used once each.
    for (int i = 0; i < 50; ++i)
        rows.push_back(pendingGroupRow("g" + std::to_string(i), {many[std::size_t(2 * i)], many[std::size_t(2 * i + 1)]}));
    m_options.setListZoom(0.5);
    root.pipeline()->applyPatchRows(rows);
    EXPECT_EQ(root.display()->coverSize(), 160);
    // No patch follows this change: the cover size must follow the zoom by itself, from 160 at 0.5
    // to 56 at -1.
    m_options.setListZoom(-1);
    EXPECT_EQ(root.display()->coverSize(), 56);
}

} // namespace
} // namespace pq::ui::list
