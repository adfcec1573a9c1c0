/*
 * Exercises the way a source's reports of added, removed and updated photos reach a scope's list.
 * A change goes through the handler the watched source holds and waits in the scope's
 * SourceChangeWatcher until the test clock has moved by sourceChangeDebounce. It is then applied
 * in place or answered with a reload. The fixture records the resulting signals as strings in
 * m_events, which the tests compare. A model has to be made and loaded before anything is
 * reported, and the clock moves only after the waiting task has begun its sleep.
 */
#include "platform/core/mainthread.h"
#include "session/catalogfront.h"
#include "session/groupscanphase.h"
#include "session/scope/libraryscope.h"

#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "support/folderphoto.h"
#include "session/scope/support/loadrecorder.h"
#include "session/scope/support/outlinenodes.h"

namespace pq::session {
namespace {

using kit::BrowserRegroupAxis;
using pq::test::run;
using sources::DedupAssetList;
using sources::PhotoLibraryScope;
using sources::PhotoSourceChange;
using scopetest::photos;
using Events = std::vector<std::string>;
using namespace std::chrono_literals;

// A removal carries URIs only, so it matches a photo by its URI whichever record object stands for
// it.
PhotoSourceChange removing(const DedupAssetList& assets)
{
    PhotoSourceChange change;
    for (const auto& asset : assets)
        change.removedURIs.push_back(asset->uri());
    return change;
}

PhotoSourceChange inserting(DedupAssetList assets)
{
    PhotoSourceChange change;
    change.inserted = std::move(assets);
    return change;
}

// Makes a folder record, where photos() makes library records; the two kinds take an update
// differently.
std::shared_ptr<sources::FolderDedupAsset> file(const std::string& name, double seconds)
{
    return pq::test::FolderPhoto{.name = QString::fromStdString(name), .captured = kit::Date{seconds}}.make();
}

class SourceChanges : public scopetest::LoadFixture {
protected:
    // What the watched source reports, as its handler receives it.
    void report(const PhotoSourceChange& change)
    {
        // A failed ASSERT_TRUE leaves this helper only: the test that called it goes on with
        // nothing reported.
        ASSERT_TRUE(m_source->changeHandler) << "the source is watched";
        m_source->changeHandler(change);
        // The waiting task begins and starts its sleep.
        settle();
    }

    // The applications and reloads among the events.
    Events changes() const
    {
        // Batches, regroupings and expansion events are left out. Of "expanding on", "expanding
        // off", "regroup 13", "applied +3 -0 ~0" only the last is kept.
        Events found;
        for (const auto& event : m_events)
            if (event.starts_with("applied") || event == "full reload")
                found.push_back(event);
        return found;
    }
    bool applied(std::size_t count)
    {
        // The event alone is not enough, since it can be recorded while the application is still
        // marked as running. The count runs from the last time m_events was cleared, and a full
        // reload counts as well.
        return runUntil([&] { return changes().size() >= count && !m_model->sourceChanges().isApplyingSourceChange(); });
    }
};

TEST_F(SourceChanges, UpToTwoHundredEntriesApplyInPlaceMoreReload)
{
    struct Case {
        int removed;
        const char* event;
        int loads;
    };
    // Both sides of the limit: 200 removals leave 500 - 200 = 300 photos after the one load, while
    // 201 cause a second load.
    const Case cases[] = {{200, "applied +0 -200 ~0", 1}, {201, "full reload", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        m_events.clear();
        // A new source for each case starts its load count afresh; it has to be in place before
        // scriptedModel() builds the catalog around it.
        m_source = scopetest::scriptedLibrary();
        auto model = scriptedModel();
        const auto all = photos(500);
        load({{all, true}});
        m_events.clear();
        // The script still holds all 500 photos, so a reload brings back the reported ones and the
        // final size tells which way was taken.
        m_source->loads.script(pq::test::ScriptedLoads::batches({{all, true}}));

        report(removing({all.begin(), all.begin() + c.removed}));
        m_clock.advance(SourceChangeWatcher::sourceChangeDebounce - 1ms);
        settle();
        EXPECT_EQ(changes(), Events{}) << "still waiting";
        m_clock.advance(1ms);
        ASSERT_TRUE(runUntil([&] { return !changes().empty(); }));
        EXPECT_EQ(changes(), Events{c.event});
        if (c.loads == 2)
            passPause();
        // "full reload" can be recorded before the second load has ended, so the size is read only
        // once the application and the load are both over.
        EXPECT_TRUE(runUntil([&] {
            return !model->sourceChanges().isApplyingSourceChange() && m_source->loads.count() == c.loads && !model->loader().isLoadingAssets();
        }));
        EXPECT_EQ(model->assets().size(), c.loads == 1 ? 300u : 500u);
        EXPECT_TRUE(m_source->isWatching());
        model.reset();
        // The local pointer is dropped first so that it does not keep the scope alive past the
        // cleanup. GoogleTest calls TearDown() once more after the test body, so it must bear
        // being run repeatedly.
        TearDown();
    }
}

TEST_F(SourceChanges, PhotosACommitMovedLeaveAtOnceInPlaceWhateverTheirNumberAndOnlyOnce)
{
    auto model = scriptedModel();
    const auto all = photos(500);
    load({{all, true}});
    m_events.clear();
    // The two counts differ on purpose: taking 250 from 600 gives 350, which cannot be mistaken
    // for the new list size of 250.
    model->setAlbumOutline({scopetest::libraryNode(QStringLiteral("recents"), QStringLiteral("Recents"),
                                              sources::AlbumOutlineNode::Kind::recents, 500),
                            scopetest::libraryNode(QStringLiteral("all"), QStringLiteral("All Photos"),
                                              sources::AlbumOutlineNode::Kind::allPhotos, 600)});
    model->setSelectedNodeID(QStringLiteral("recents"));
    // The session tells of 250 photos a commit moved: no debounce, no reload.
    std::vector<std::string> gone;
    // 250 is above the 200 at which a change reported by the source still applies in place, so
    // this shows that the limit does not hold for photosLeft().
    for (std::size_t i = 0; i < 250; ++i)
        gone.push_back(all[i]->uri());
    model->sourceChanges().photosLeft(gone);
    bool settled = false;
    // The lambda captures nothing: a coroutine's parameters are copied into its frame, while
    // captures would die with the temporary closure at its first suspension. The flag is passed by
    // address, so it has to outlive the task.
    platform::spawn(
        [](std::shared_ptr<LibraryScope> model, bool* done) -> QCoro::Task<> {
            co_await model->refreshAfterCommit();
            *done = true;
        }(model, &settled),
        "after commit");
    ASSERT_TRUE(runUntil([&] { return settled; }));
    EXPECT_EQ(changes(), Events{"applied +0 -250 ~0"});
    EXPECT_EQ(model->assets().size(), 250u);
    EXPECT_EQ(m_source->loads.count(), 1);
    // The sidebar counts them out of the scope shown and of All Photos.
    EXPECT_EQ(model->albumOutline()[0].estimatedCount, 250);
    EXPECT_EQ(model->albumOutline()[1].estimatedCount, 350);

    // The watch tells of the same photos later: nothing more happens.
    report(removing({all.begin(), all.begin() + 250}));
    m_clock.advance(SourceChangeWatcher::sourceChangeDebounce);
    // No event is expected, so the end of the watcher's task is the only sign that the repeated
    // report has been dealt with.
    ASSERT_TRUE(runUntil([&] { return !model->sourceChanges().hasSourceChangeTask(); }));
    settle();
    EXPECT_EQ(changes(), Events{"applied +0 -250 ~0"});

    // A load that begins before a commit's photos are applied drops them;
    // whoever waits for them waits no longer.
    model->sourceChanges().photosLeft({all[300]->uri()});
    // Called directly in place of a load's start. all[300] is still listed, so there is a real
    // departure to drop, and refreshAfterCommit() must finish all the same.
    model->sourceChanges().cancelSourceChangeTask();
    settled = false;
    platform::spawn(
        [](std::shared_ptr<LibraryScope> model, bool* done) -> QCoro::Task<> {
            co_await model->refreshAfterCommit();
            *done = true;
        }(model, &settled),
        "after commit");
    EXPECT_TRUE(runUntil([&] { return settled; }));
}

TEST_F(SourceChanges, ABurstIsAppliedOnceAfterItsLastChange)
{
    auto model = scriptedModel();
    load({{photos(10), true}});
    m_events.clear();
    for (int i = 0; i < 3; ++i) {
        // The prefix differs each time, giving the ids new00, new10 and new20, so none is taken
        // for a repeat.
        report(inserting(photos(1, "new" + std::to_string(i), scopetest::march5 + 3600.0 * i)));
        m_clock.advance(100ms);
    }
    // The third change came at 200 ms and the loop leaves the clock at 300 ms. With a debounce of
    // 400 ms this moves it by 299 ms to 599 ms, one short of the 600 ms when the wait ends.
    m_clock.advance(SourceChangeWatcher::sourceChangeDebounce - 100ms - 1ms);
    settle();
    EXPECT_EQ(changes(), Events{}) << "0.4 s have not passed since the third";
    m_clock.advance(1ms);
    ASSERT_TRUE(applied(1));
    settle();
    // The order matters too: the new tree of 10 + 3 photos is handed over before the change is
    // announced as applied.
    EXPECT_EQ(m_events, (Events{"expanding on", "expanding off", "regroup 13", "applied +3 -0 ~0"}));
    EXPECT_EQ(model->assets().size(), 13u);
}

TEST_F(SourceChanges, InsertsAreNotRepeatedAndAnInsertRemovedLaterIsNotAdded)
{
    auto model = scriptedModel();
    const auto all = photos(5);
    load({{all, true}});
    m_events.clear();
    const auto fresh = photos(1, "fresh", scopetest::march5 + 7200);
    // The clock stands still between the two reports, so they merge into one change. all[0] is
    // listed already and the fresh photo is cancelled by its removal, yet an application with zero
    // counts is still announced.
    report(inserting({all[0], fresh[0]}));
    report(removing(fresh));
    m_clock.advance(SourceChangeWatcher::sourceChangeDebounce);
    ASSERT_TRUE(applied(1));
    EXPECT_EQ(changes(), Events{"applied +0 -0 ~0"});
    EXPECT_EQ(scopetest::urisOf(model->assets()), scopetest::urisOf(all));
}

TEST_F(SourceChanges, UpdatedRecordsKeepTheirPlaceAndAnalysis)
{
    auto model = scriptedModel();
    const auto library = photos(3);
    // The library photos lie at 0, 60 and 120 s and the files at 500 and 560 s, so a.jpg is at
    // index 3.
    const auto files = DedupAssetList{file("a.jpg", scopetest::march5 + 500), file("b.jpg", scopetest::march5 + 560)};
    DedupAssetList all = library;
    all.insert(all.end(), files.begin(), files.end());
    load({{all, true}});
    kit::ImageInfo analysed;
    analysed.qualityScore = 0.75;
    // The analysis is set on the loaded records only, so finding 0.75 on the edited file's record
    // later shows that it was carried over.
    library[1]->setImageInfo(analysed);
    files[0]->setImageInfo(analysed);
    m_events.clear();
    // Work started before the change holds the list as it was published.
    const SharedAssetList shownBefore = model->sharedAssets();

    PhotoSourceChange change;
    // P1 moves from 60 s to 90 s, still between P0 and P2 at 120 s, so the new date gives no cause
    // to reorder.
    const auto editedPhoto = scopetest::photo("P1", scopetest::march5 + 90);
    const auto editedFile = file("a.jpg", scopetest::march5 + 500);
    change.updated = {editedPhoto, editedFile};
    report(change);
    m_clock.advance(SourceChangeWatcher::sourceChangeDebounce);
    ASSERT_TRUE(applied(1));
    EXPECT_EQ(changes(), Events{"applied +0 -0 ~2"});

    ASSERT_EQ(model->assets().size(), 5u);
    // The library record stays the same object and takes the new description.
    EXPECT_EQ(model->assets()[1], library[1]);
    EXPECT_EQ(model->assets()[1]->creationDate().seconds, scopetest::march5 + 90);
    EXPECT_EQ(model->assets()[1]->imageInfo()->qualityScore, 0.75);
    // The file record is replaced in place and takes over the analysis.
    EXPECT_EQ(model->assets()[3], editedFile);
    EXPECT_EQ(model->assets()[3]->imageInfo()->qualityScore, 0.75);
    EXPECT_EQ(model->assetByURI().at(editedFile->uri()), editedFile);
    // Only the list itself is frozen. The library record is one object shared by both lists, so
    // its new date shows through the old list too.
    ASSERT_EQ(shownBefore->size(), 5u);
    EXPECT_EQ((*shownBefore)[3], files[0]) << "a list handed out is never changed in place";
    EXPECT_NE(model->sharedAssets(), shownBefore);
}

TEST_F(SourceChanges, AChangePendingWhenALoadStartsIsDropped)
{
    auto model = scriptedModel();
    load({{photos(5), true}});
    const int watches = m_source->watchStarts;
    report(inserting(photos(1, "late", scopetest::march5 + 9000)));
    // Shows that a change really was waiting; otherwise the empty state after the load would prove
    // nothing.
    EXPECT_FALSE(model->sourceChanges().pendingSourceChange().isEmpty());
    load({{photos(5), true}});
    EXPECT_TRUE(model->sourceChanges().pendingSourceChange().isEmpty());
    m_events.clear();
    // The full wait is let pass, so a task that had outlived the load would apply its change here
    // and be seen.
    m_clock.advance(SourceChangeWatcher::sourceChangeDebounce);
    settle();
    EXPECT_EQ(changes(), Events{});
    EXPECT_EQ(m_source->watchStarts, watches + 1) << "the finished load watches again";
}

// The wait before an application holds the scope weakly: a scope let go of
// meanwhile goes at once, and its change is never applied.
TEST_F(SourceChanges, AScopeLetGoOfDuringTheDebounceGoesWithItsChange)
{
    auto model = scriptedModel();
    load({{photos(5), true}});
    settle();
    report(inserting(photos(1, "late", scopetest::march5 + 9000)));
    ASSERT_TRUE(model->sourceChanges().hasSourceChangeTask());
    m_events.clear();
    const std::weak_ptr<LibraryScope> weak = model;
    model.reset();
    // The test and the fixture each hold a strong pointer, and both must go before the weak one
    // can expire.
    m_model.reset();
    // The clock stands still: only the debounce's wait could keep it.
    EXPECT_TRUE(pq::test::processEventsUntil([&] { return weak.expired(); }, 10000));
    m_clock.advance(SourceChangeWatcher::sourceChangeDebounce);
    settle();
    EXPECT_EQ(changes(), Events{});
}

// A change that arrives while another is being applied waits for it, then
// its own 0.4 s: the second application starts from the first one's list.
TEST_F(SourceChanges, ApplicationsRunOneAtATime)
{
    auto model = scriptedModel();
    const auto all = photos(10);
    load({{all, true}});
    m_events.clear();
    // Starts true so that only a look taken during the application can make it false.
    bool sawTaskDuringApplication = true;
    bool arrived = false;
    // The expansion signal fires in the middle of an application and so serves as a way in. The
    // flag lets the second change in once only, as the signal comes again when expansion ends.
    QObject::connect(&model->loader(), &ScopeLoader::isExpandingScopeTreeChanged, model.get(), [&] {
        if (!arrived && model->sourceChanges().isApplyingSourceChange()) {
            arrived = true;
            // The handler is called directly because report() would also run the event loop from
            // inside the signal.
            m_source->changeHandler(removing({all[1]}));
            sawTaskDuringApplication = model->sourceChanges().hasSourceChangeTask();
        }
    });
    report(removing({all[0]}));
    m_clock.advance(SourceChangeWatcher::sourceChangeDebounce);
    ASSERT_TRUE(applied(1));
    ASSERT_TRUE(arrived);
    EXPECT_FALSE(sawTaskDuringApplication) << "nothing waits beside a running application";
    EXPECT_TRUE(model->sourceChanges().hasSourceChangeTask()) << "the change that arrived waits now";
    // Lets the second change's task start its sleep before the clock moves; time that passed
    // earlier would not count towards it.
    settle();
    m_clock.advance(SourceChangeWatcher::sourceChangeDebounce - 1ms);
    settle();
    EXPECT_EQ(std::count(m_events.begin(), m_events.end(), "applied +0 -1 ~0"), 1);
    m_clock.advance(1ms);
    EXPECT_TRUE(runUntil([&] { return std::count(m_events.begin(), m_events.end(), "applied +0 -1 ~0") == 2; }));
    // Had the second application started from an older list, all[0] would be back.
    EXPECT_EQ(scopetest::urisOf(model->assets()), scopetest::urisOf(DedupAssetList(all.begin() + 2, all.end())));
}

// Group ids name the first and last photo and the count: a photo swapped
// in the middle keeps the id, and the group must be analysed again.
TEST_F(SourceChanges, AGroupThatLostAPhotoIsAnalysedAgain)
{
    auto model = scriptedModel();
    const auto all = photos(10);
    load({{all, true}});
    auto* session = model->pelloquintSession().get();
    ASSERT_FALSE(session->workOrder().empty());
    const std::string group = session->workOrder().front();
    // The group must reach a final phase first, or finding it pending later would not show that it
    // was sent back. The clock moves with each check so that timed waits in the analysis can end.
    ASSERT_TRUE(runUntil([&] {
        m_clock.advance(1s);
        const auto snapshot = session->scanSnapshot(group);
        return snapshot && snapshot->phase.isFinal();
    }));

    // As the new tree reaches the session, the group waits for its analysis
    // without the photo that left.
    std::optional<session::GroupScanPhase> phaseDuringRegroup;
    bool stillHoldsTheLeaver = true;
    // The phase is read inside the signal because the analysis may already have moved on by the
    // time the test looks again. First handovers are skipped, and only the first snapshot found is
    // kept.
    QObject::connect(&model->loader(), &ScopeLoader::scopeTreeHandedOver, model.get(), [&](qsizetype, bool first) {
        if (first || phaseDuringRegroup)
            return;
        if (const auto snapshot = session->scanSnapshot(group)) {
            phaseDuringRegroup = snapshot->phase;
            stillHoldsTheLeaver = std::any_of(snapshot->assets.begin(), snapshot->assets.end(),
                                              [&](const sources::DedupAssetRef& asset) { return asset->uri() == all[5]->uri(); });
        }
    });
    // P5 at 300 s gives way to a photo at 301 s, ahead of P6 at 360 s, so the ends and the count
    // stay as they were.
    PhotoSourceChange swap = removing({all[5]});
    swap.inserted = photos(1, "swapped", scopetest::march5 + 60.0 * 5 + 1);
    report(swap);
    m_clock.advance(SourceChangeWatcher::sourceChangeDebounce);
    ASSERT_TRUE(applied(1));
    ASSERT_TRUE(phaseDuringRegroup);
    EXPECT_TRUE(phaseDuringRegroup->isPending()) << "the group went back to be analysed";
    EXPECT_FALSE(stillHoldsTheLeaver);
    EXPECT_EQ(session->workOrder().front(), group) << "same first, last and count: the same id";
}

// A partition begun for one scope is stored under that scope even when
// another is selected before it lands.
TEST_F(SourceChanges, AxisGroupsAreStoredUnderTheScopeTheyWereMadeFor)
{
    auto model = scriptedModel();
    load({{photos(30), true}});
    model->regrouping().assignRootRegroupAxis(BrowserRegroupAxis::year);
    model->regrouping().ensureAxisPartition();
    // The scope changes with no turn of the event loop run by the test in between, while the
    // partition may still be under way.
    model->setSelectedScope(PhotoLibraryScope::allPhotos());
    auto* session = model->pelloquintSession().get();
    const std::string recents = PhotoLibraryScope::recents().id().toStdString();
    const std::string all = PhotoLibraryScope::allPhotos().id().toStdString();
    EXPECT_TRUE(
        runUntil([&] { return !run(session->catalog().loadAxisGroups(recents, BrowserRegroupAxis::year)).empty(); }));
    // Checked only after the groups have landed under the first scope; earlier, an empty result
    // would say nothing.
    EXPECT_TRUE(run(session->catalog().loadAxisGroups(all, BrowserRegroupAxis::year)).empty());
}

// Photos added while the root shows another axis are in the automatic
// groups when the user goes back to them.
TEST_F(SourceChanges, PhotosAddedUnderAnotherAxisAreInTheAutomaticGroupsAfterwards)
{
    auto model = scriptedModel();
    load({{photos(30), true}});
    model->regrouping().assignRootRegroupAxis(BrowserRegroupAxis::year);
    model->regrouping().ensureAxisPartition();
    // The year axis has to be on show before the insert, or the photos could arrive while the
    // automatic groups are still painted.
    ASSERT_TRUE(runUntil([&] { return model->regrouping().rootPaintedAxis() == BrowserRegroupAxis::year; }));

    // Forty days on, far outside the 29 minutes the loaded photos span.
    const DedupAssetList late = photos(2, "late", scopetest::march5 + 86400.0 * 40);
    report(inserting(late));
    m_clock.advance(SourceChangeWatcher::sourceChangeDebounce);
    ASSERT_TRUE(applied(1));
    ASSERT_EQ(model->assets().size(), 32u);

    model->regrouping().setRootRegroupAxis(BrowserRegroupAxis::kitDefault);
    const auto listed = [&](const std::string& uri) {
        for (const auto& group : model->regrouping().rootBrowserGroups())
            for (const auto& member : group.memberAssetURIs)
                if (member == uri)
                    return true;
        return false;
    };
    // The axis can be painted before its groups include the late photos, so both are waited for
    // together.
    EXPECT_TRUE(runUntil([&] {
        return model->regrouping().rootPaintedAxis() == BrowserRegroupAxis::kitDefault && listed(late[0]->uri())
            && listed(late[1]->uri());
    })) << "the automatic groups hold the photos added meanwhile";
}

TEST_F(SourceChanges, ReactivationRefreshesBudgetFlagsAndRemoteState)
{
    auto model = scriptedModel();
    load({{photos(4), true}});
    auto* session = model->pelloquintSession().get();
    // Starts from a budget that differs from the expected one, so the change can only come from
    // the reactivation that follows.
    session->scan().setPowerBudget(session::PowerBudget::unlimited);
    m_power.setLowPowerModeEnabled(true);
    model->sourceChanges().handleAppBecameActive();
    EXPECT_EQ(session->scan().powerBudget(), session->scan().currentPowerBudget());
    // Names the value outright: the comparison above would also hold if both sides had stayed
    // unlimited.
    EXPECT_EQ(session->scan().powerBudget(), session::PowerBudget::constrained);
}

} // namespace
} // namespace pq::session
