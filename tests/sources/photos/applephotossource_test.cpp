/*
 * Tests the photo source from end to end against a generated in-memory library: access state,
 * batched loading, the Recents rule, album lists, original filenames and people. A test first
 * fills the library through lib, then makes a source on it with a fixed clock and runs the
 * source's coroutines. load() collects each delivered batch, so tests can check sizes, order and
 * which batch is final. The Recents cut is also tested alone, on plain lists of dates, because its
 * limits are easier to pin down there.
 */
#include "sources/photos/applephotossource.h"

#include <gtest/gtest.h>

#include "platform/core/defaultsstore.h"
#include "destinations/photos/photosrejectdestination.h"
#include "platform/core/mainthread.h"
#include "support/photostesting.h"

namespace pq::sources {
namespace {

using photolibrary::AuthorizationStatus;
using photolibrary::LibraryResource;
using photolibrary::MediaType;
using photolibrary::ResourceType;
using test::day;
using test::GeneratedLibrary;
using test::run;
using test::testNow;

struct Batch {
    std::size_t size;
    bool isFinal;
    DedupAssetList assets;
};

// Returns the batches in the order they arrived. The callback writes to a local vector by
// reference, so run() has to see the load through to its end before this returns.
std::vector<Batch> load(ApplePhotosSource& source, const PhotoLibraryScope& scope)
{
    std::vector<Batch> batches;
    run(source.loadAssets(scope, [&](DedupAssetList assets, bool isFinal) -> QCoro::Task<> {
        // Batches must be delivered on the main thread, which every load in these tests checks.
        EXPECT_TRUE(platform::isMainThread());
        // Braced initializers are evaluated left to right, so the size is read before the list is
        // moved away.
        batches.push_back({assets.size(), isFinal, std::move(assets)});
        co_return;
    }));
    return batches;
}

// Keeps the order of the list, so a comparison with library ids checks both content and order.
std::vector<std::string> uris(const DedupAssetList& assets)
{
    std::vector<std::string> out;
    for (const auto& a : assets)
        out.push_back(a->uri());
    return out;
}

class ApplePhotosSourceTest : public ::testing::Test {
protected:
    std::unique_ptr<ApplePhotosSource> makeSource()
    {
        // Rejects go through a destination backed by the in-memory defaults, so tests leave no
        // settings behind. Sources are locals of the test body and are gone before the fixture's
        // members.
        return std::make_unique<ApplePhotosSource>(lib.library, [] { return testNow; },
                                                   destinations::PhotosRejectDestination::factory(*m_defaults));
    }

    std::unique_ptr<platform::DefaultsStore> m_defaults = platform::DefaultsStore::inMemory();
    GeneratedLibrary lib;
};

TEST_F(ApplePhotosSourceTest, FixedFieldsAndAccess)
{
    // Set before the source is made, so its first reported state is notDetermined and the request
    // below has something to decide.
    lib.library->setAuthorizationStatus(AuthorizationStatus::notDetermined);
    auto source = makeSource();
    EXPECT_EQ(source->id(), QStringLiteral("apple.photos"));
    EXPECT_EQ(source->typeId(), QStringLiteral("apple.photos"));
    EXPECT_EQ(source->displayName(), QStringLiteral("Photo Library"));
    EXPECT_EQ(source->systemImage(), QStringLiteral("photo.on.rectangle.angled"));
    EXPECT_TRUE(source->supportsTrash());
    EXPECT_EQ(source->rejectDestination().sourceId(), QStringLiteral("apple.photos"));
    EXPECT_EQ(source->authorizationState(), PhotoAuthorizationState::notDetermined);

    EXPECT_EQ(run(source->requestAuthorization()), PhotoAuthorizationState::authorized);
    EXPECT_EQ(source->authorizationState(), PhotoAuthorizationState::authorized);

    // A refusal stays: asking again does not overturn it.
    lib.library->setAuthorizationStatus(AuthorizationStatus::denied);
    // The library's status was changed behind the source's back; the refresh makes the source pick
    // it up.
    source->refreshAuthorizationState();
    EXPECT_EQ(source->authorizationState(), PhotoAuthorizationState::denied);
    EXPECT_EQ(run(source->requestAuthorization()), PhotoAuthorizationState::denied);
    lib.library->setAuthorizationStatus(AuthorizationStatus::limited);
    source->refreshAuthorizationState();
    EXPECT_EQ(source->authorizationState(), PhotoAuthorizationState::limited);
}

TEST_F(ApplePhotosSourceTest, ThreeThousandPhotosArriveInCumulativeBatches)
{
    // Photos without files, an hour apart, plus a video and a hidden photo
    // that no scope lists.
    const auto ids = lib.addDaily(3000, testNow - 10 * day, 3600.0);
    lib.add({testNow - 20 * day}, MediaType::video);
    auto hidden = lib.add({testNow - 5 * day});
    // Hiding is a separate change, made once the photo exists. The final list must equal ids
    // exactly, which shows that neither the video nor this photo got in.
    lib.library->performChanges([&](auto& r) { r.setHidden(hidden[0], true); });

    auto source = makeSource();
    const auto batches = load(*source, PhotoLibraryScope::allPhotos());
    // The sizes are running totals, not increments: 200 for a quick first screen, then 2500, then
    // all 3000. Only the last batch is marked final.
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].size, 200u);
    EXPECT_FALSE(batches[0].isFinal);
    EXPECT_EQ(batches[1].size, 2500u);
    EXPECT_FALSE(batches[1].isFinal);
    EXPECT_EQ(batches[2].size, 3000u);
    EXPECT_TRUE(batches[2].isFinal);
    // Cumulative, newest first.
    EXPECT_EQ(uris(batches[2].assets), ids);
    // The middle batch is a prefix of the full list, so a later batch extends an earlier one
    // without reordering it.
    const auto first = uris(batches[1].assets);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), ids.begin()));
    // After a load the source keeps the fetch it listed from, and that covers the whole scope, not
    // just one batch.
    ASSERT_TRUE(source->watchedFetch());
    EXPECT_EQ(source->watchedFetch()->count(), 3000u);
}

TEST_F(ApplePhotosSourceTest, SmallScopesGetOnlyTheFinalBatch)
{
    // Exactly the size of a first partial batch. As nothing would follow it, the 200 photos come
    // once, as the final batch, and not twice.
    lib.addDaily(200, testNow);
    auto source = makeSource();
    const auto batches = load(*source, PhotoLibraryScope::allPhotos());
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].size, 200u);
    EXPECT_TRUE(batches[0].isFinal);
}

TEST_F(ApplePhotosSourceTest, AlbumScopeAndScopesWithoutFetch)
{
    const auto ids = lib.addDaily(5, testNow - 100 * day);
    const auto album = lib.album("Trip", {ids[1], ids[3]});
    auto source = makeSource();

    auto batches = load(*source, PhotoLibraryScope::album(QString::fromStdString(album), QStringLiteral("Trip")));
    ASSERT_EQ(batches.size(), 1u);
    // ids runs from newest to oldest, so the album's two photos are listed in the same order as in
    // the whole library.
    EXPECT_EQ(uris(batches[0].assets), (std::vector<std::string>{ids[1], ids[3]}));
    ASSERT_TRUE(source->watchedFetch());

    // A deleted album: one empty final batch and nothing watched.
    for (const auto& scope : {PhotoLibraryScope::album(QStringLiteral("gone"), QStringLiteral("Gone")),
                              PhotoLibraryScope::folder(QStringLiteral("root"), QString(), QStringLiteral("F"))}) {
        // Loads a scope that does have a fetch first. Otherwise a null watchedFetch() below could
        // just mean that nothing was ever watched, not that the old fetch was dropped.
        load(*source, PhotoLibraryScope::allPhotos());
        ASSERT_TRUE(source->watchedFetch());
        batches = load(*source, scope);
        ASSERT_EQ(batches.size(), 1u);
        EXPECT_EQ(batches[0].size, 0u);
        EXPECT_TRUE(batches[0].isFinal);
        EXPECT_FALSE(source->watchedFetch());
    }
}

TEST(RecentsCutTest, Cases)
{
    // Makes n dates one day apart, newest first. The gap comes on top of the usual day, so a gap
    // of 3 * day puts four days between two photos. A gapAt of 0 means no gap.
    const auto daily = [](std::size_t n, std::size_t gapAt = 0, double gap = 0) {
        std::vector<std::optional<double>> dates;
        double t = 1e9;
        for (std::size_t i = 0; i < n; ++i) {
            if (i == gapAt && gapAt != 0)
                t -= gap;
            dates.push_back(t);
            t -= day;
        }
        return dates;
    };
    struct Case {
        const char* name;
        std::vector<std::optional<double>> dates;
        std::size_t expected;
    };
    // Index 30 is the 31st photo, past the first 25, so its missing date ends the list with the 30
    // before it.
    auto missingAt30 = daily(40);
    missingAt30[30] = std::nullopt;
    auto yearGapAfterFirst = daily(40, 1, 365 * day);
    // Gaps everywhere: the first 25 are still listed.
    std::vector<std::optional<double>> weekly;
    for (int i = 0; i < 40; ++i)
        weekly.push_back(1e9 - 7 * day * i);
    // A large gap ends the list only after the first 25 photos. With 2 * day - 1 the distance is
    // one second short of three days and all 40 stay; with four days the cut falls at 30. In the
    // weekly list every step is too large, so just the guaranteed 25 remain. Missing dates among
    // the first 25 are ignored as well, and 2000 is the upper limit.
    std::vector<Case> cases = {
        {"empty", {}, 0},
        {"one", {std::nullopt}, 1},
        {"no gap", daily(40), 40},
        {"four-day gap after 30", daily(40, 30, 3 * day), 30},
        {"gap of just under three days", daily(40, 30, 2 * day - 1), 40},
        {"year gap after the newest is ignored", yearGapAfterFirst, 40},
        {"a gap everywhere keeps 25", weekly, 25},
        {"missing date after 25 ends it", missingAt30, 30},
        {"missing dates early do not", {std::nullopt, std::nullopt, 5.0}, 3},
        {"capped", daily(2500), 2000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhotoLibraryReader::recentsCut(c.dates), c.expected) << c.name;
}

TEST_F(ApplePhotosSourceTest, RecentsStopsAtTheGapAndAddsRecentlyEdited)
{
    // 30 photos a day apart, the 31st four days older than the 30th.
    std::vector<std::optional<double>> dates;
    for (int i = 0; i < 30; ++i)
        dates.push_back(testNow - 400 * day - i * day);
    // The 30th photo is 429 days old and the first one here 433, so the four-day gap ends the walk
    // and these ten are not listed.
    for (int i = 0; i < 10; ++i)
        dates.push_back(testNow - 400 * day - 29 * day - 4 * day - i * day);
    const auto ids = lib.add(dates);
    // An old photo edited an hour ago, and one of the first 30 edited too.
    std::vector<photolibrary::AssetDraft> drafts(1);
    // Far beyond the gap by its creation date, so only the recent edit can bring this photo in.
    drafts[0].creationDate = testNow - 900 * day;
    drafts[0].modificationDate = testNow - 3600;
    const auto edited = lib.library->addAssets(drafts);
    // The draft keeps its recent modification date. Created one second after the newest photo,
    // this one qualifies twice, by the walk and by its edit, and must still be listed once.
    drafts[0].creationDate = testNow - 400 * day + 1;
    const auto editedNewest = lib.library->addAssets(drafts);

    auto source = makeSource();
    const auto batches = load(*source, PhotoLibraryScope::recents());
    ASSERT_EQ(batches.size(), 1u);
    const auto listed = uris(batches[0].assets);
    // The walk gives 31, the edited newest photo and the 30 before the gap, and the old edited
    // photo makes 32. Counting the newest twice would give 33.
    ASSERT_EQ(listed.size(), 32u);
    EXPECT_EQ(listed[0], editedNewest[0]);
    EXPECT_EQ(listed[1], ids[0]);
    EXPECT_EQ(listed[30], ids[29]);
    // The edited photo is placed by its creation date, at the end, and not by the time of its
    // edit.
    EXPECT_EQ(listed[31], edited[0]);

    const auto albums = run(source->loadAlbums());
    ASSERT_GE(albums.size(), 2);
    EXPECT_EQ(albums[0].kind, PhotoAlbumSummary::Kind::recents);
    EXPECT_EQ(albums[0].title, QStringLiteral("Recents"));
    // The count shown for Recents follows the same rule as the list, so the two agree.
    EXPECT_EQ(albums[0].estimatedCount, 32);
}

TEST_F(ApplePhotosSourceTest, RecentsWalkIsCappedAtTwoThousand)
{
    // One minute apart, so no gap can end the walk and only the limit does. The 2300 photos give a
    // first batch of 200 and a final one of 2000.
    lib.addDaily(2300, testNow - 10 * day, 60.0);
    auto source = makeSource();
    const auto batches = load(*source, PhotoLibraryScope::recents());
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].size, 200u);
    EXPECT_EQ(batches[1].size, 2000u);
    EXPECT_TRUE(batches[1].isFinal);
}

TEST_F(ApplePhotosSourceTest, AlbumListCountsAndLeavesOutEmptyAlbums)
{
    const auto ids = lib.addDaily(4, testNow - 100 * day);
    const auto video = lib.add({testNow - 50 * day}, MediaType::video);
    // Two photos and a video, to see how the counts treat media that the scopes do not list.
    const auto trip = lib.album("Trip", {ids[0], ids[1], video[0]});
    lib.album("Empty");
    std::string untitled;
    lib.library->performChanges([&](auto& r) {
        untitled = r.createAlbum(std::nullopt);
        r.addAssets(untitled, {ids[2]});
    });

    auto source = makeSource();
    const auto albums = run(source->loadAlbums());
    // Recents, All Photos, Trip and the untitled album; "Empty" is left out. All Photos counts 4,
    // without the video.
    ASSERT_EQ(albums.size(), 4);
    EXPECT_EQ(albums[1], (PhotoAlbumSummary{QStringLiteral("all-photos"), QStringLiteral("All Photos"), 4,
                                            PhotoAlbumSummary::Kind::allPhotos}));
    EXPECT_EQ(albums[2].id, QString::fromStdString(trip));
    EXPECT_EQ(albums[2].title, QStringLiteral("Trip"));
    // An album's count is an estimate that may include the video, so 2 and 3 both pass.
    EXPECT_GE(albums[2].estimatedCount, 2);
    EXPECT_EQ(albums[3].title, QStringLiteral("Album"));
    EXPECT_EQ(albums[3].estimatedCount, 1);
}

TEST_F(ApplePhotosSourceTest, OriginalFilenameChoosesTheResource)
{
    struct Case {
        const char* name;
        std::vector<LibraryResource> resources;
        std::optional<QString> expected;
    };
    // A photo resource wins even when it is listed second, then a full-size photo, then whatever
    // comes first. Names are trimmed, and one that is blank after trimming counts as no name.
    const std::vector<Case> cases = {
        {"none", {}, std::nullopt},
        {"photo first", {{ResourceType::fullSizePhoto, "full.jpg", 0, {}}, {ResourceType::photo, " IMG_1.HEIC \n", 0, {}}},
         QStringLiteral("IMG_1.HEIC")},
        {"full size without photo", {{ResourceType::video, "v.mov", 0, {}}, {ResourceType::fullSizePhoto, "full.jpg", 0, {}}},
         QStringLiteral("full.jpg")},
        {"else the first", {{ResourceType::video, "v.mov", 0, {}}, {ResourceType::audio, "a.m4a", 0, {}}}, QStringLiteral("v.mov")},
        {"only spaces", {{ResourceType::photo, "   ", 0, {}}}, std::nullopt},
    };
    auto source = makeSource();
    for (const auto& c : cases) {
        photolibrary::AssetDraft draft;
        draft.creationDate = testNow;
        draft.resources = c.resources;
        const auto id = lib.library->addAssets({draft}).front();
        // The asset carries nothing but its id, so the name has to come from the resources stored
        // in the library for that id.
        PhotoLibraryAsset described;
        described.localIdentifier = id;
        EXPECT_EQ(source->originalFilename(PhotosDedupAsset(std::make_shared<PhotoLibraryAsset>(described))), c.expected)
            << c.name;
    }
}

TEST_F(ApplePhotosSourceTest, FaceAlbumsNameUnnamedPeople)
{
    const auto ids = lib.addDaily(3, testNow - 100 * day);
    const auto video = lib.add({testNow - 50 * day}, MediaType::video);
    std::string ann, blank, none;
    // One name with spaces around it, one blank and one missing; the last two must end up with the
    // same placeholder.
    lib.library->performChanges([&](auto& r) {
        ann = r.createPersonAlbum(std::string("  Ann \n"));
        r.addAssets(ann, {ids[0], ids[1], video[0]});
        blank = r.createPersonAlbum(std::string("   "));
        none = r.createPersonAlbum(std::nullopt);
        r.addAssets(none, {ids[2]});
    });
    auto source = makeSource();
    const auto albums = run(source->faceAlbums());
    // Unlike the album list, people without photos are kept: the blank one has an empty id list.
    // Ann's video is left out, so only her two photos are listed.
    ASSERT_EQ(albums.size(), 3u);
    EXPECT_EQ(albums[0], (ApplePhotosSource::FaceAlbum{ann, QStringLiteral("Ann"), {ids[0], ids[1]}}));
    EXPECT_EQ(albums[1], (ApplePhotosSource::FaceAlbum{blank, QStringLiteral("Unnamed person"), {}}));
    EXPECT_EQ(albums[2], (ApplePhotosSource::FaceAlbum{none, QStringLiteral("Unnamed person"), {ids[2]}}));
}

} // namespace
} // namespace pq::sources
