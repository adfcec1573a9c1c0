/*
 * Feeds scripted batches of photos to the scope loader and compares the recorded order of events
 * with the one expected, along with the lists and flags left behind. A first load shows a tree as
 * early as it can and then expands it to the whole scope, while a refresh keeps the old list until
 * its final batch. Other cases cover overlapping loads, a failing source and a model destroyed in
 * the middle of a load. The last test replaces the script with the photo library itself, so
 * batches and names take their usual path.
 */
#include "session/scope/libraryscope.h"

#include <qcoro/qcorofuture.h>

#include "platform/core/mainthread.h"
#include "sources/contracts/photosdedupasset.h"
#include "session/scope/support/loadrecorder.h"

namespace pq::session {
namespace {

using photolibrary::AuthorizationStatus;
using pq::test::run;
using sources::PhotoLibraryScope;
using scopetest::photos;
using Events = std::vector<std::string>;

class ScopeLoading : public scopetest::LoadFixture {};

TEST_F(ScopeLoading, AnEmptyScopeFinishesAndWatches)
{
    auto model = scriptedModel();
    // A batch is a list of photos and a flag that marks the final one; here the only batch is both
    // empty and final.
    load({{{}, true}});
    // No "begin" follows, since there are no photos to build a tree from.
    EXPECT_EQ(m_events, Events{"batch 0 final"});
    EXPECT_FALSE(model->scopeTree());
    EXPECT_TRUE(model->regrouping().rootBrowserGroups().empty());
    EXPECT_TRUE(model->assets().empty());
    EXPECT_FALSE(model->loader().isBuildingScopeTree());
    EXPECT_FALSE(model->loader().isExpandingScopeTree());
    EXPECT_FALSE(model->loader().isLoadingAssets());
    EXPECT_TRUE(model->loader().hasLoadedAssetsOnce());
    // An empty result is still a successful load, so the source is watched for photos that arrive
    // later. After a source error it is not.
    EXPECT_TRUE(m_source->isWatching());
    EXPECT_EQ(m_source->destination.refreshes, 1) << "the destinations' targets are re-read after a load";
}

TEST_F(ScopeLoading, ALargeFinalBatchIsShownFirstCutThenWhole)
{
    auto model = scriptedModel();
    load({{photos(3000), true}});
    // The first tree takes 2500 of the 3000 photos to have something on screen soon; the expansion
    // then regroups all 3000. A single "begin" shows that the expansion extends the session's work
    // and does not start it over.
    EXPECT_EQ(m_events, (Events{"batch 3000 final", "begin 2500", "expanding on", "expanding off", "regroup 3000"}));
    ASSERT_TRUE(model->scopeTree());
    EXPECT_EQ(model->scopeTree()->assets().size(), 3000u);
    EXPECT_EQ(model->assets().size(), 3000u);
    EXPECT_FALSE(model->regrouping().rootBrowserGroups().empty());
    EXPECT_FALSE(model->loader().isExpandingScopeTree());
    EXPECT_FALSE(model->loader().isBuildingScopeTree());
    EXPECT_FALSE(model->pelloquintSession()->workOrder().empty()) << "the session queues the scope's groups";
}

TEST_F(ScopeLoading, EarlyBatchesExtendTheFirstTree)
{
    auto model = scriptedModel();
    const auto all = photos(400);
    // Batches are cumulative: the second one repeats the first 200 photos and adds 200, so it
    // replaces the earlier batch and is not appended to it.
    load({{{all.begin(), all.begin() + 200}, false}, {all, true}});
    EXPECT_EQ(m_events, (Events{"batch 200", "begin 200", "expanding on", "batch 400 final", "expanding off",
                                "regroup 400"}));
    EXPECT_EQ(model->assets().size(), 400u);
}

// A row judged while the library did not list its photos read as decided
// and was left out of the list: whenever groups are handed over, the library
// lists every photo they name, in a first cut, its expansion, and the trees
// of later batches alike.
TEST_F(ScopeLoading, TheGroupsHandedOverNameOnlyPhotosTheLibraryLists)
{
    auto model = scriptedModel();
    std::vector<std::string> unlisted;
    // Counts the checks, since an empty list of unlisted photos would prove nothing if no groups
    // had been handed over.
    int handed = 0;
    const auto check = [&] {
        ++handed;
        for (const kit::BrowserAssetGroup& group : model->regrouping().rootBrowserGroups())
            for (const std::string& uri : group.memberAssetURIs)
                if (!model->assetByURI().contains(uri))
                    unlisted.push_back(uri);
    };
    // Both signals are followed, because the list on screen and the hand-over to the session are
    // separate moments and the rule holds at each.
    QObject::connect(&model->regrouping(), &RootRegrouping::rootBrowserGroupsChanged, model.get(), check);
    QObject::connect(&model->loader(), &ScopeLoader::scopeTreeHandedOver, model.get(), check);
    const auto all = photos(3000);
    // The first load is large enough for a first cut and its expansion; the second arrives in two
    // batches and runs as a refresh of the first.
    const auto loads = std::vector<std::vector<pq::test::ScriptedLoads::Batch>>{
        {{all, true}},
        {{{all.begin(), all.begin() + 200}, false}, {{all.begin(), all.begin() + 400}, true}},
    };
    for (const auto& batches : loads) {
        load(batches);
        EXPECT_GT(handed, 0);
        EXPECT_TRUE(unlisted.empty()) << unlisted.size() << " photos named before the library listed them, "
                                      << (unlisted.empty() ? "" : unlisted.front());
        // Reset so that the second load is judged by its own checks.
        unlisted.clear();
        handed = 0;
    }
}

TEST_F(ScopeLoading, ARefreshKeepsTheListUntilItsFinalBatch)
{
    auto model = scriptedModel();
    load({{photos(100, "old"), true}});
    m_events.clear();

    const auto fresh = photos(400, "new");
    std::vector<std::size_t> shownAtBatch;
    // Starts as true, the value that fails, so the test cannot pass without an early batch having
    // been seen.
    bool buildingAtEarlyBatch = true;
    std::size_t listedAtFinalBatch = 0;
    // The signal comes before the batch is taken over, so at the final batch the list still has
    // the 100 old photos.
    QObject::connect(&model->loader(), &ScopeLoader::assetBatchReceived, model.get(), [&](qsizetype, bool isFinal) {
        if (!isFinal)
            buildingAtEarlyBatch = model->loader().isBuildingScopeTree();
        else
            listedAtFinalBatch = model->assets().size();
    });
    QObject::connect(&model->loader(), &ScopeLoader::scopeTreeHandedOver, model.get(),
                     [&] { shownAtBatch.push_back(model->assets().size()); });
    load({{{fresh.begin(), fresh.begin() + 200}, false}, {fresh, true}});
    // Unlike in a first load, the early batch of 200 begins no tree: there is already a list to
    // show, and a partial one would make it shrink and grow again.
    EXPECT_EQ(m_events, (Events{"batch 200", "batch 400 final", "begin 400"}));
    EXPECT_FALSE(buildingAtEarlyBatch) << "the old list stays on screen, not the empty state";
    EXPECT_EQ(listedAtFinalBatch, 100u) << "the old list stays until the final batch";
    EXPECT_EQ(shownAtBatch, std::vector<std::size_t>{400}) << "the final tree comes with its list";
    EXPECT_EQ(scopetest::urisOf(model->assets()), scopetest::urisOf(fresh));
}

TEST_F(ScopeLoading, ASecondLoadDuringTheFirstTreeAloneIsPublished)
{
    auto model = scriptedModel();
    const auto first = photos(2000, "first");
    const auto second = photos(20, "second");
    // One script is queued for each load, in the order in which the loads start.
    m_source->loads.script(pq::test::ScriptedLoads::batches({{first, true}}));
    m_source->loads.script(pq::test::ScriptedLoads::batches({{second, true}}));
    auto firstLoad = model->loader().loadAssets();
    // loadAssets runs up to its first suspension when called, so the loading state can be checked
    // before anything is awaited.
    ASSERT_TRUE(model->loader().isBuildingScopeTree() && !model->scopeTree()) << "the first tree is still being built";
    auto secondLoad = model->loader().loadAssets();
    // The later load is awaited first. The earlier one must still come to an end, but without
    // publishing its tree over the newer list.
    run(std::move(secondLoad));
    run(std::move(firstLoad));
    settle();
    // Both batches arrive, yet only the second load gets a "begin".
    EXPECT_EQ(m_events, (Events{"batch 2000 final", "batch 20 final", "begin 20"}));
    EXPECT_EQ(scopetest::urisOf(model->assets()), scopetest::urisOf(second));
    EXPECT_EQ(model->scopeTree()->assets().size(), 20u);
    EXPECT_FALSE(model->loader().isBuildingScopeTree());
}

TEST_F(ScopeLoading, ASourceErrorEmptiesTheListAndSaysWhy)
{
    auto model = scriptedModel();
    load({{photos(10), true}});
    ASSERT_EQ(model->assets().size(), 10u);
    m_source->loads.script(pq::test::ScriptedLoads::failing(QStringLiteral("The photo library could not be read.")));
    run(model->loader().loadAssets());
    // The ten photos of the earlier load go as well: after an error the list, its index and the
    // tree are all emptied together.
    EXPECT_TRUE(model->assets().empty());
    EXPECT_TRUE(model->assetByURI().empty());
    EXPECT_FALSE(model->scopeTree());
    EXPECT_TRUE(model->regrouping().rootBrowserGroups().empty());
    EXPECT_EQ(model->errorMessage(), QStringLiteral("The photo library could not be read."));
    EXPECT_FALSE(model->loader().isLoadingAssets());
    EXPECT_FALSE(model->loader().isBuildingScopeTree());
    // A failed load counts as a load, so the flag does not tell whether photos were ever received.
    EXPECT_TRUE(model->loader().hasLoadedAssetsOnce());
    EXPECT_FALSE(m_source->isWatching());

    // The next load clears the error.
    load({{photos(3), true}});
    EXPECT_EQ(model->errorMessage(), std::nullopt);
}

TEST_F(ScopeLoading, TwoAssetsWithOneUriIndexTheLater)
{
    auto model = scriptedModel();
    const auto a = scopetest::photo("same", scopetest::march5);
    const auto b = scopetest::photo("same", scopetest::march5 + 60);
    load({{{a, b}, true}});
    // Compares the asset pointers, not the URIs, which are equal for both; the one that comes
    // later in the batch wins.
    EXPECT_EQ(model->assetByURI().at("same"), b);
}

TEST_F(ScopeLoading, SelectingTheSameLibraryScopeAgainLoadsNothing)
{
    auto model = scriptedModel();
    // Recents is the scope a new model starts with, so no load may be requested.
    run(model->loader().selectScope(PhotoLibraryScope::recents()));
    EXPECT_EQ(m_source->loads.count(), 0);

    auto selecting = model->loader().selectScope(PhotoLibraryScope::allPhotos());
    EXPECT_TRUE(model->loader().isLoadingAssets()) << "the reset shows the empty state at once";
    // The load behind a change of scope waits for a pause, which has to pass before the task can
    // finish.
    passPause();
    run(std::move(selecting));
    EXPECT_EQ(m_source->loads.count(), 1);
    EXPECT_EQ(model->selectedScope(), PhotoLibraryScope::allPhotos());
}

TEST_F(ScopeLoading, TheModelLetGoDuringALoadIgnoresItsBatches)
{
    auto model = scriptedModel();
    // Holds the scripted load open until the model has been let go.
    QPromise<void> gate;
    QFuture<void> opened = gate.future();
    m_source->loads.script([&](sources::AssetBatchHandler onBatch) -> QCoro::Task<std::optional<QString>> {
        co_await opened;
        auto handing = onBatch(photos(5), true);
        co_await std::move(handing);
        co_return std::nullopt;
    });
    // Started without waiting for it: waiting here would never end, as the gate is opened further
    // down.
    platform::spawn(model->loader().loadAssets(), "load");
    const std::weak_ptr<LibraryScope> weak = model;
    model.reset();
    // The fixture holds the model too, so both references have to go before the gate opens.
    m_model.reset();
    gate.start();
    gate.finish();
    // The load may keep the model alive for a moment while it winds up, so its end is waited for
    // and not assumed.
    EXPECT_TRUE(runUntil([&] { return weak.expired(); }));
    EXPECT_EQ(m_events, Events{}) << "no batch reached a model that is gone";
}

// The photo library as the source: its batches, the catalog rows and the
// names photos were imported with.
TEST_F(ScopeLoading, AllPhotosOfTheLibraryLoadInBatchesAndGetTheirNames)
{
    setPhotoAccess(AuthorizationStatus::authorized);
    auto model = makeModel();
    record(*model);
    std::vector<photolibrary::AssetDraft> drafts(300);
    for (std::size_t i = 0; i < drafts.size(); ++i) {
        drafts[i].creationDate = scopetest::march5 + 60.0 * double(i);
        drafts[i].modificationDate = scopetest::march5;
        drafts[i].pixelWidth = 4032;
        drafts[i].pixelHeight = 3024;
        // The spaces around the name are deliberate: the check for the prefix "IMG_" below holds
        // only if the leading one has been trimmed.
        drafts[i].resources = {{photolibrary::ResourceType::photo, " IMG_" + std::to_string(i) + ".HEIC ", 1, {}}};
    }
    m_library->addAssets(drafts);
    run(model->refreshSources());
    EXPECT_EQ(model->assets().size(), 300u) << "the refresh loads Recents";
    m_events.clear();

    auto selecting = model->loader().selectScope(PhotoLibraryScope::allPhotos());
    passPause();
    run(std::move(selecting));
    // The library hands over 200 photos first and then all 300, giving the same sequence as the
    // scripted early batches.
    EXPECT_EQ(m_events, (Events{"batch 200", "begin 200", "expanding on", "batch 300 final", "expanding off",
                                "regroup 300"}));
    ASSERT_EQ(model->assets().size(), 300u);
    auto* first = dynamic_cast<sources::PhotosDedupAsset*>(model->assets().front().get());
    ASSERT_TRUE(first);
    // The names are filled in after the load has finished, so they are awaited separately.
    EXPECT_TRUE(runUntil([&] { return first->originalFilename().has_value(); }));
    EXPECT_TRUE(first->originalFilename()->startsWith(QStringLiteral("IMG_")));
    EXPECT_TRUE(model->catalog()->photos()->isWatching());
}

} // namespace
} // namespace pq::session
