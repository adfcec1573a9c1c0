/*
 * Drives the choice of a grouping axis for a scope's root list and checks both of its results: the
 * groups painted on screen and the finer groups queued in the session for scanning. A pick is
 * remembered for the scope, waits out a pause on the test clock, then reads stored groups from the
 * catalog and partitions the photos off the main thread. Finished groups are kept per axis, so
 * returning to one shows them at once. Because the work is asynchronous, the tests pass the pause
 * first and then wait for a state, instead of reading results straight after a pick.
 */
#include "session/catalogfront.h"
#include "session/dedupcachefront.h"
#include "session/scope/libraryscope.h"

#include <set>

#include <QSignalSpy>

#include "session/groupscansnapshot.h"
#include "session/scope/support/scopefixture.h"

namespace pq::session::scopetest {
namespace {

using kit::BrowserRegroupAxis;
using sources::PhotoLibraryScope;
using scopetest::day;
using scopetest::lyon;
using scopetest::march5;
using scopetest::nowhere;
using scopetest::photo;
using scopetest::porto;

// Gives each test a fresh model with no photos shown; a test calls showAssets itself, so it can
// store catalog rows or choose an axis first.
class RootRegrouping : public ScopeFixture {
protected:
    void SetUp() override
    {
        ScopeFixture::SetUp();
        makeModel();
        // A plain pointer that owns nothing: the session has to be kept alive by the model.
        m_session = m_model->pelloquintSession().get();
    }

    // Two years: three photos in March 2024, two in January 2024, two in
    // June 2023 and one lone photo in May 2023.
    sources::DedupAssetList yearsOfPhotos() const
    {
        // Counted back from March 5, 2024, 60 days is January 5, 270 days is June 9, 2023 and 300
        // days is May 10, 2023. The offsets of a few seconds keep the photos of one month close
        // together but distinct in time.
        return {photo("mar1", march5),           photo("mar2", march5 + 10),       photo("mar3", march5 + 20),
                photo("jan1", march5 - 60 * day), photo("jan2", march5 - 60 * day + 5), photo("jun1", march5 - 270 * day),
                photo("jun2", march5 - 270 * day + 5), photo("may1", march5 - 300 * day)};
    }

    // Needs both conditions: the progress flag is also off before a partition has begun, so it is
    // the groups that show one has finished. When an earlier axis still has its groups on screen
    // this can hold too early, and a test must first wait for the painted axis.
    bool partitionSettles()
    {
        return runUntil([this] { return !m_model->regrouping().isPartitioningAxis() && !m_model->regrouping().rootBrowserGroups().empty(); });
    }

    // Items with the same key fall together in the set, so this tells which buckets are queued but
    // not how many items; the tests check the size of the work order for that.
    std::set<std::string> bucketKeysOfQueue() const
    {
        std::set<std::string> keys;
        for (const auto& [id, item] : m_session->queue().items())
            keys.insert(item.autoScanKey());
        return keys;
    }

    session::PelloquintSession* m_session = nullptr;
};

TEST_F(RootRegrouping, PickingTheCurrentAxisDoesNothing)
{
    showAssets(yearsOfPhotos());
    QSignalSpy axis(&m_model->regrouping(), &session::RootRegrouping::rootRegroupAxisChanged);
    // This is the axis a new model starts with, so the pick changes nothing and must not be
    // remembered for the scope either.
    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::kitDefault);
    EXPECT_EQ(axis.count(), 0);
    EXPECT_TRUE(m_settings.groupBy().stickyAxisByPath().empty());
    // Lets work that a wrong start would have queued run, so that the empty results below mean
    // something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_model->regrouping().rootBrowserGroups().empty());
    EXPECT_TRUE(m_session->workOrder().empty());
}

TEST_F(RootRegrouping, YearShowsProgressThenYearsAndHandsTheSessionMonths)
{
    showAssets(yearsOfPhotos());
    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::year);
    // The choice is stored under the scope's id as soon as it is made, before any partition has
    // run.
    EXPECT_EQ(m_settings.groupBy().stickyAxis(PhotoLibraryScope::recents().id().toStdString()), BrowserRegroupAxis::year);
    // The progress state is not expected right after the pick; it comes up once the event loop has
    // run.
    ASSERT_TRUE(runUntil([this] { return m_model->regrouping().isPartitioningAxis(); }));
    EXPECT_EQ(m_model->regrouping().partitioningAxisTitle(), QStringLiteral("Year"));
    EXPECT_EQ(m_model->regrouping().partitioningAxisTitleText(), QStringLiteral("Year"));
    EXPECT_TRUE(m_model->regrouping().rootBrowserGroups().empty());

    passPause();
    ASSERT_TRUE(partitionSettles());
    // The newest year comes first.
    EXPECT_EQ(scopetest::idsOf(m_model->regrouping().rootBrowserGroups()), (std::vector<std::string>{"year:2024", "year:2023"}));
    EXPECT_EQ(m_model->regrouping().rootPaintedAxis(), BrowserRegroupAxis::year);
    EXPECT_EQ(m_model->regrouping().rootRegroupAxisRaw(), QStringLiteral("year"));
    EXPECT_EQ(m_model->regrouping().partitioningAxisTitle(), std::nullopt);
    // The map is keyed by the axis that was picked, and the entry records the axis its groups were
    // painted by. Here the two agree; for a location with a single cell they differ.
    EXPECT_EQ(m_model->regrouping().groupsByAxis().at(BrowserRegroupAxis::year).painted, BrowserRegroupAxis::year);

    // The months with two photos or more, named by their photos; the lone
    // May photo is not handed over.
    EXPECT_EQ(m_session->workOrder().size(), 3u);
    // The list shows years while the session gets the next finer step: 3 + 2 + 2 photos in three
    // months, which makes seven of the eight.
    EXPECT_EQ(bucketKeysOfQueue(), (std::set<std::string>{"month:2024-03", "month:2024-01", "month:2023-06"}));
    for (const auto& [id, item] : m_session->queue().items()) {
        // A queue id is derived from the item's photos and not from its bucket key, so it can be
        // computed again from the assets alone.
        EXPECT_EQ(id, session::GroupScanSnapshot::groupID(item.assets));
        EXPECT_GE(item.assets.size(), 2u);
    }
    EXPECT_EQ(m_session->scopeTitle(), QStringLiteral("Recents"));
    EXPECT_EQ(m_session->dedupCache().scopeHint(), PhotoLibraryScope::recents().id().toStdString());
}

TEST_F(RootRegrouping, AxisSetFromQmlByRawValue)
{
    showAssets(yearsOfPhotos());
    // "Year" is the title and "year" the raw value. A string that matches no axis leaves the
    // current one in place.
    m_model->regrouping().setRootRegroupAxisRaw(QStringLiteral("Year"));  // no raw value
    EXPECT_EQ(m_model->regrouping().rootRegroupAxis(), BrowserRegroupAxis::kitDefault);
    // Goes through Qt's property system by name, as a QML binding does, so it also checks that the
    // property is declared writable.
    m_model->regrouping().setProperty("rootRegroupAxis", QStringLiteral("month"));
    EXPECT_EQ(m_model->regrouping().rootRegroupAxis(), BrowserRegroupAxis::month);
    passPause();
    ASSERT_TRUE(partitionSettles());
    EXPECT_EQ(m_model->regrouping().rootPaintedAxisRaw(), QStringLiteral("month"));
}

TEST_F(RootRegrouping, TwoPicksWithinThePauseRunOnlyTheLast)
{
    showAssets(yearsOfPhotos());
    QCoreApplication::processEvents();
    // Other timers may be running already, so the pauses are counted from this base.
    const int timers = m_clock.activeTimerCount();
    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::year);
    // Waits until the first pick has really started its pause; otherwise the second pick could
    // replace it before there was anything to supersede.
    ASSERT_TRUE(runUntil([&] { return m_clock.activeTimerCount() == timers + 1; }));
    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::month);
    // Two more than the base: the first pause is not cancelled by the second pick, so its timer
    // still runs out and its result has to be dropped then.
    ASSERT_TRUE(runUntil([&] { return m_clock.activeTimerCount() == timers + 2; }));
    EXPECT_EQ(m_model->regrouping().partitioningAxisTitle(), QStringLiteral("Month"));
    // The clock moves by one full pause, which ends both timers together, so only the rule that
    // the last pick wins decides what is published.
    m_clock.advance(session::RootRegrouping::freshPartitionPause);
    ASSERT_TRUE(partitionSettles());
    EXPECT_EQ(m_model->regrouping().rootPaintedAxis(), BrowserRegroupAxis::month);
    // The overtaken axis must not reach the cache either, or a later switch to it would show
    // groups from a partition that was given up.
    EXPECT_EQ(m_model->regrouping().groupsByAxis().count(BrowserRegroupAxis::year), 0u);
    EXPECT_EQ(m_model->regrouping().groupsByAxis().count(BrowserRegroupAxis::month), 1u);
    // Days went to the session, never the months of a year.
    for (const auto& key : bucketKeysOfQueue())
        EXPECT_TRUE(key.starts_with("day:")) << key;
}

TEST_F(RootRegrouping, AResultForAnOlderScopeChangesNothing)
{
    showAssets(yearsOfPhotos());
    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::year);
    passPause();
    // The scope's assets are replaced while the catalog read and the
    // partition are under way.
    m_model->advanceScopeTreeGeneration();
    // The progress state has to end even though the result is discarded, else the list would stay
    // in it for good.
    ASSERT_TRUE(runUntil([this] { return !m_model->regrouping().isPartitioningAxis(); }));
    // Let any late result arrive.
    platform::waitForWorkerPools();
    // Comes after the wait for the workers: what they hand back to this thread is delivered only
    // when its events run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_model->regrouping().rootBrowserGroups().empty());
    EXPECT_TRUE(m_model->regrouping().groupsByAxis().empty());
    EXPECT_TRUE(m_session->workOrder().empty());
}

TEST_F(RootRegrouping, OneLocationCellIsPaintedByDayAndNotCachedForLocation)
{
    // One place and two days with two photos each. Location gives a single cell, which would
    // divide nothing, while day gives two groups.
    showAssets({photo("a", march5, lyon), photo("b", march5 + 5, lyon), photo("c", march5 + day, lyon),
                photo("d", march5 + day + 5, lyon)});
    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::location);
    passPause();
    ASSERT_TRUE(partitionSettles());
    // The user's choice stays location; only the painted axis falls back to day.
    EXPECT_EQ(m_model->regrouping().rootRegroupAxis(), BrowserRegroupAxis::location);
    EXPECT_EQ(m_model->regrouping().rootPaintedAxis(), BrowserRegroupAxis::day);
    EXPECT_EQ(m_model->regrouping().groupsByAxis().at(BrowserRegroupAxis::location).painted, BrowserRegroupAxis::day);

    // Back and forth: the day groups do not count for location, so it is
    // partitioned again, with its progress state.
    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::kitDefault);
    // Waits for the smart groups to be painted, so that the second pick of location starts from
    // another axis and is not taken for the current one.
    ASSERT_TRUE(runUntil([this] { return m_model->regrouping().rootPaintedAxis() == BrowserRegroupAxis::kitDefault; }));
    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::location);
    ASSERT_TRUE(runUntil([this] { return m_model->regrouping().isPartitioningAxis(); }));
    passPause();
    ASSERT_TRUE(partitionSettles());
    EXPECT_EQ(m_model->regrouping().rootPaintedAxis(), BrowserRegroupAxis::day);
}

TEST_F(RootRegrouping, BackToSmartGroupsShowsCachedGroupsAndRegroupsTheSession)
{
    const auto assets = yearsOfPhotos();
    showAssets(assets);
    // The smart groups of the tree, computed once.
    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::year);
    passPause();
    ASSERT_TRUE(partitionSettles());
    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::kitDefault);
    // The cache entry and the painted axis are awaited one after the other, so the test relies on
    // no order between them.
    ASSERT_TRUE(runUntil([this] { return m_model->regrouping().groupsByAxis().count(BrowserRegroupAxis::kitDefault) > 0; }));
    ASSERT_TRUE(runUntil([this] { return m_model->regrouping().rootPaintedAxis() == BrowserRegroupAxis::kitDefault; }));
    // A copy, so that the comparisons below hold against what was cached now, even if the entry is
    // replaced later.
    const auto smart = m_model->regrouping().groupsByAxis().at(BrowserRegroupAxis::kitDefault).groups;
    EXPECT_EQ(m_model->regrouping().rootBrowserGroups(), smart);
    // The session works on the tree's leaves again, no longer on months.
    std::size_t leaves = 0;
    // A leaf with one photo has nothing to compare and is not queued, the same limit of two photos
    // that applies to the months.
    for (const auto* leaf : m_model->scopeTree()->leaves())
        leaves += leaf->assets().size() >= 2 ? 1 : 0;
    EXPECT_EQ(m_session->workOrder().size(), leaves);

    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::month);
    passPause();
    // The smart groups are still shown while the months are computed: wait
    // for the months themselves, else they could land after the switch back.
    ASSERT_TRUE(runUntil([this] { return m_model->regrouping().rootPaintedAxis() == BrowserRegroupAxis::month; }));
    ASSERT_TRUE(partitionSettles());
    bool showedProgress = false;
    // The flag is set from the signal and never cleared, so even a progress state that comes and
    // goes between two polls is noticed.
    QObject::connect(&m_model->regrouping(), &session::RootRegrouping::isPartitioningAxisChanged, m_model.get(),
            [&] { showedProgress = showedProgress || m_model->regrouping().isPartitioningAxis(); });
    // Created only after the months are painted, so the first change it counts belongs to the
    // switch back.
    QSignalSpy groups(&m_model->regrouping(), &session::RootRegrouping::rootBrowserGroupsChanged);
    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::kitDefault);
    ASSERT_TRUE(runUntil([&] { return groups.count() > 0; }));
    // Shown from the cache at once: no progress state.
    EXPECT_EQ(m_model->regrouping().rootBrowserGroups(), smart);
    EXPECT_FALSE(showedProgress);
    EXPECT_FALSE(pauseIsPending());
}

TEST_F(RootRegrouping, ACachedAxisShowsAtOnceAndRefreshesBehind)
{
    showAssets(yearsOfPhotos());
    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::year);
    passPause();
    ASSERT_TRUE(partitionSettles());
    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::month);
    passPause();
    // The years stay on screen while the months are computed, so partitionSettles alone could be
    // satisfied by the old groups.
    ASSERT_TRUE(runUntil([this] { return m_model->regrouping().rootPaintedAxis() == BrowserRegroupAxis::month; }));
    ASSERT_TRUE(partitionSettles());

    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::year);
    ASSERT_TRUE(runUntil([&] { return m_model->regrouping().rootPaintedAxis() == BrowserRegroupAxis::year; }));
    // The refresh behind a cached axis is silent: it neither raises the progress state nor waits
    // for a pause.
    EXPECT_FALSE(m_model->regrouping().isPartitioningAxis());
    EXPECT_FALSE(pauseIsPending());
    // The refresh hands the months over again.
    ASSERT_TRUE(runUntil([this] { return bucketKeysOfQueue().count("month:2024-03") > 0; }));
}

TEST_F(RootRegrouping, StoredGroupsShowBeforeTheFreshPartition)
{
    // The catalog copy of an earlier run.
    const std::vector<kit::BrowserAssetGroup> stored{
        kit::BrowserAssetGroup("year:1999", "1999", {}, {}, {"x"}, {"x"})};
    // Saved under the scope's id and the axis before the axis is picked. No photo of the scope is
    // from 1999, so seeing year:1999 proves that the groups came from the catalog.
    pq::test::run(m_session->catalog().saveAxisGroups(PhotoLibraryScope::recents().id().toStdString(),
                                                      BrowserRegroupAxis::year, stored));
    showAssets(yearsOfPhotos());
    // Notes the ids at each change, since the stored groups are on screen only for a while and
    // would be gone when the test looks afterwards.
    std::vector<std::vector<std::string>> shown;
    QObject::connect(&m_model->regrouping(), &session::RootRegrouping::rootBrowserGroupsChanged, m_model.get(),
            [&] { shown.push_back(scopetest::idsOf(m_model->regrouping().rootBrowserGroups())); });
    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::year);
    passPause();
    ASSERT_TRUE(partitionSettles());
    // Exactly two changes: the stored groups, then the fresh years in their place.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], scopetest::idsOf(stored));
    EXPECT_EQ(scopetest::idsOf(m_model->regrouping().rootBrowserGroups()), (std::vector<std::string>{"year:2024", "year:2023"}));
    // The fresh partition replaces the stored copy (saved behind the
    // publication, so read until the save has landed).
    const std::vector<std::string> fresh{"year:2024", "year:2023"};
    std::vector<std::string> reloaded;
    // Each poll reads the catalog anew. The last answer is kept outside the lambda, so a failure
    // prints what was really stored.
    EXPECT_TRUE(runUntil([&] {
        reloaded = scopetest::idsOf(pq::test::run(
            m_session->catalog().loadAxisGroups(PhotoLibraryScope::recents().id().toStdString(),
                                                BrowserRegroupAxis::year)));
        return reloaded == fresh;
    }));
    EXPECT_EQ(reloaded, fresh);
}

TEST_F(RootRegrouping, TwoPlacesOnOneDayAreScannedApart)
{
    // All four photos lie within eleven minutes of one day, so splitting by day would put them
    // together; only the place separates the pairs.
    const sources::DedupAssetList assets{photo("l1", march5, lyon), photo("l2", march5 + 60, lyon),
                                         photo("p1", march5 + 600, porto), photo("p2", march5 + 660, porto)};
    showAssets(assets);
    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::location);
    passPause();
    ASSERT_TRUE(partitionSettles());
    ASSERT_EQ(m_session->workOrder().size(), 2u);
    // A set of sets, because neither the order of the queue nor that of the photos matters here.
    std::set<std::set<std::string>> members;
    for (const auto& [id, item] : m_session->queue().items()) {
        // The order does matter for the snapshot: its photos are compared with the queue item's as
        // a list.
        const auto uris = scopetest::urisOf(item.assets);
        members.insert(std::set<std::string>(uris.begin(), uris.end()));
        // Each group's snapshot holds its own photos.
        EXPECT_EQ(scopetest::urisOf(m_session->scanStorage().at(id).assets), uris);
    }
    EXPECT_EQ(members, (std::set<std::set<std::string>>{{assets[0]->uri(), assets[1]->uri()},
                                                         {assets[2]->uri(), assets[3]->uri()}}));
}

TEST_F(RootRegrouping, AnUnknownCityIsNotScannedInTheBackground)
{
    // Two photos without a known place and two in Lyon. Countries are shown, and the session is
    // handed cities.
    const sources::DedupAssetList assets{photo("n1", march5, nowhere), photo("n2", march5 + 5, nowhere),
                                         photo("l1", march5 + 60, lyon), photo("l2", march5 + 65, lyon)};
    showAssets(assets);
    m_model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::country);
    passPause();
    ASSERT_TRUE(partitionSettles());
    // The group of the unknown city is still queued like the other; it is only kept from being
    // scanned automatically.
    ASSERT_EQ(m_session->workOrder().size(), 2u);
    for (const auto& [id, item] : m_session->queue().items()) {
        if (item.autoScanKey() == "city:unknown")
            EXPECT_FALSE(m_session->queue().isAutoScannable(id));
        else
            EXPECT_EQ(item.autoScanKey(), "city:lyon|france");
    }
}

TEST_F(RootRegrouping, EnsureAxisPartition)
{
    showAssets(yearsOfPhotos());
    // With the starting axis there is nothing to partition, so the call must leave both cache and
    // list empty. The first round of events lets any task start, the wait lets it finish, and the
    // second round delivers its result.
    m_model->regrouping().ensureAxisPartition();
    QCoreApplication::processEvents();
    platform::waitForWorkerPools();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_model->regrouping().groupsByAxis().empty());
    EXPECT_TRUE(m_model->regrouping().rootBrowserGroups().empty());

    // Sets the axis without starting any work, which is why the partition has to be asked for
    // separately. Unlike after a pick, no pause is passed before the wait.
    m_model->regrouping().assignRootRegroupAxis(BrowserRegroupAxis::month);
    m_model->regrouping().ensureAxisPartition();
    ASSERT_TRUE(partitionSettles());
    EXPECT_EQ(m_model->regrouping().rootPaintedAxis(), BrowserRegroupAxis::month);
    EXPECT_EQ(m_model->regrouping().groupsByAxis().count(BrowserRegroupAxis::month), 1u);
}

TEST_F(RootRegrouping, RestoreAxisAssignsWithoutRememberingOrPartitioning)
{
    // The default axis applies as long as nothing is remembered for the scope; once cameraModel is
    // remembered below, that wins over day.
    m_settings.groupBy().setDefaultAxis(BrowserRegroupAxis::day);
    m_model->setSelectedScope(PhotoLibraryScope::allPhotos());
    m_model->regrouping().restoreRegroupAxisForScope();
    EXPECT_EQ(m_model->regrouping().rootRegroupAxis(), BrowserRegroupAxis::day);
    m_settings.groupBy().rememberAxis(BrowserRegroupAxis::cameraModel, PhotoLibraryScope::allPhotos().id().toStdString());
    m_model->regrouping().restoreRegroupAxisForScope();
    EXPECT_EQ(m_model->regrouping().rootRegroupAxis(), BrowserRegroupAxis::cameraModel);
    // The single entry is the one the test stored itself.
    EXPECT_EQ(m_settings.groupBy().stickyAxisByPath().size(), 1u);
    // Gives a partition started by mistake the chance to raise its progress state.
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_model->regrouping().isPartitioningAxis());
}

} // namespace
} // namespace pq::session::scopetest
