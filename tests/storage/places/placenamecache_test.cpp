// The place-name cache against a fake geocoder on a manual clock: one request
// per cell, 250 ms apart, batched display updates, the debounced save, and
// names written into the asset records.
#include <atomic>
#include <latch>
#include <memory>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include "platform/core/executors.h"
#include "platform/core/manualclock.h"
#include "platform/geocoder/fakereversegeocoder.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "storage/places/placenamecache.h"
#include "storage/places/placenamesfile.h"
#include "support/qtwait.h"

namespace pq::storage {
namespace {

using namespace std::chrono_literals;
using geocoder::FakeReverseGeocoder;
using geocoder::Place;
using kit::PlaceName;
using kit::PlacesByCell;
using std::nullopt;

// The names are left unset, so a city or country seen later was written by the cache or by the
// test itself.
std::shared_ptr<sources::PhotosDedupAsset> photoAt(const std::string& id, double latitude, double longitude)
{
    sources::PhotoLibraryAsset a;
    a.localIdentifier = id;
    a.creationDate = kit::Date{1.7e9};
    a.location = kit::GeoLocation{latitude, longitude, 10};
    return sources::PhotosDedupAsset::make(std::move(a));
}

// Without a location there is no cell, so such a photo can be neither asked for nor named.
std::shared_ptr<sources::PhotosDedupAsset> photoWithoutPlace(const std::string& id)
{
    sources::PhotoLibraryAsset a;
    a.localIdentifier = id;
    return sources::PhotosDedupAsset::make(std::move(a));
}

// Places by latitude band: the tests put cells at distinct latitudes.
std::optional<Place> worldAt(double latitude, double longitude)
{
    // The blank and the line break around "Paris" are there to show that answers are trimmed
    // before they are kept.
    if (latitude > 48 && latitude < 49.5 && longitude > 2 && longitude < 3)
        return Place{" Paris\n", "France", "FR", 900};
    if (latitude > 45 && latitude < 46)
        return Place{"Lyon", "France", "FR", 300};
    // The number is the longitude in quarter degrees, the width of a cell: 10.0 gives "Town 40".
    // Empty country fields let a test see that they become nullopt.
    if (latitude > 60 && latitude < 70)
        return Place{"Town " + std::to_string(static_cast<int>(std::lround(longitude * 4))), "", "", 0};
    return std::nullopt; // open sea
}

// Sets up a cache whose time and answers the test controls. Pauses, batching and the delayed save
// move only when m_clock is advanced, while answers come from a worker thread and need the event
// loop. A test therefore alternates between waiting for an answer and advancing the clock.
class PlaceNameCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("Pelloquintar/place-names.json");
        // Made by the cache; tests that write a file first need it earlier.
        QDir().mkpath(m_dir.filePath("Pelloquintar"));
        m_geocoder = std::make_shared<FakeReverseGeocoder>(worldAt);
    }

    // Caches made in one test share the geocoder, clock and file, so building a second one acts as
    // a restart, and the request count runs on across both. The cache gets a plain pointer to
    // m_clock and must go before the fixture does.
    std::unique_ptr<PlaceNameCache> makeCache()
    {
        PlaceNameCache::Options options;
        options.geocoder = m_geocoder;
        options.clock = &m_clock;
        options.filePath = m_path;
        return std::make_unique<PlaceNameCache>(std::move(options));
    }

    // Waits for the request in flight to be answered. The answer comes back
    // through the event loop, or at once when the worker was quicker than
    // the await: tests count answers rather than look at isGeocoding.
    static void awaitAnswer(PlaceNameCache& cache)
    {
        // Passes at once when no request is out, also during the pause between two requests, so by
        // itself it does not prove that a new answer came.
        ASSERT_TRUE(test::processEventsUntil([&] { return !cache.isGeocoding(); }));
    }

    // A cell that was answered ends up either among the names or among the failed ones, so the sum
    // counts answered cells. Names loaded from the file count too.
    static size_t answered(const PlaceNameCache& cache)
    {
        return cache.placesByCell().size() + cache.failedCells().size();
    }

    static void awaitAnswered(PlaceNameCache& cache, size_t count)
    {
        // Waits for at least count and then demands exactly count, so an answer too many fails as
        // well. A failing ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(test::processEventsUntil([&] { return answered(cache) >= count && !cache.isGeocoding(); }));
        ASSERT_EQ(answered(cache), count);
    }

    // Lets the request loop run dry: each answer, then the 250 ms pause.
    void drain(PlaceNameCache& cache)
    {
        // The pending count is looked at before the clock moves, so the loop returns at the last
        // answer without a further pause. The limit of 1000 rounds keeps a request loop that never
        // ends from hanging the run.
        for (int guard = 0; guard < 1000; ++guard) {
            awaitAnswer(cache);
            if (cache.pendingCount() == 0)
                return;
            m_clock.advance(PlaceNameCache::interRequestDelay);
        }
        FAIL() << "the request loop did not finish";
    }

    // Returns once the photos are queued, not once they are answered: a request may still be out
    // afterwards, and tests have to wait for it separately.
    static void request(PlaceNameCache& cache, const sources::DedupAssetList& assets)
    {
        QCoro::waitFor(cache.requestNamesInBackground(assets));
    }

    QTemporaryDir m_dir;
    QString m_path;
    platform::ManualClock m_clock;
    std::shared_ptr<FakeReverseGeocoder> m_geocoder;
};

TEST_F(PlaceNameCacheTest, PhotosInOneCellMakeOneRequestAndShareItsAnswer)
{
    auto cache = makeCache();
    // About 9 km apart, both in the cell centred on 48.75, 2.25.
    auto first = photoAt("a", 48.80, 2.26);
    auto second = photoAt("b", 48.85, 2.36);
    // 48.80 and 48.85 both round to 48.75, and 2.26 and 2.36 both round to 2.25. The request
    // carries the first photo's own coordinate, not the centre of the cell.
    request(*cache, {first, second});
    awaitAnswered(*cache, 1);

    ASSERT_EQ(m_geocoder->requests().size(), 1u);
    EXPECT_EQ(m_geocoder->requests()[0], (FakeReverseGeocoder::Request{48.80, 2.26}));
    EXPECT_EQ(cache->placesByCell(), (PlacesByCell{{"48.75,2.25", {"Paris", "France"}}}));

    // Asking again sends nothing and names both photos from the cache.
    request(*cache, {first, second});
    EXPECT_FALSE(cache->isGeocoding());
    EXPECT_EQ(m_geocoder->requests().size(), 1u);
    for (const auto& photo : {first, second}) {
        EXPECT_EQ(photo->locationCity(), "Paris");
        EXPECT_EQ(photo->locationCountry(), "France");
    }
}

TEST_F(PlaceNameCacheTest, ApplyCachedNamesSendsNoRequest)
{
    // Must be written before the cache is made, because the cache loads its names from the file
    // when it is constructed.
    writePlaceNamesFile(m_path, {{"45.75,4.75", {"Lyon", "France"}}});
    auto cache = makeCache();
    auto inLyon = photoAt("a", 45.76, 4.84);
    // Lies in the cell 45.75,6.00, which the file lacks. The fake would answer "Lyon" for it, so a
    // missing city confirms that nothing was asked.
    auto elsewhere = photoAt("b", 45.76, 6.0);
    auto nowhere = photoWithoutPlace("c");
    QCoro::waitFor(cache->applyCachedNames({inLyon, elsewhere, nowhere}));
    EXPECT_EQ(inLyon->locationCity(), "Lyon");
    EXPECT_EQ(elsewhere->locationCity(), nullopt);
    EXPECT_EQ(nowhere->locationCity(), nullopt);
    EXPECT_TRUE(m_geocoder->requests().empty());
    EXPECT_FALSE(cache->isGeocoding());
}

TEST_F(PlaceNameCacheTest, AFailedCellIsNotAskedAgainUntilTheNextStart)
{
    {
        auto cache = makeCache();
        request(*cache, {photoAt("sea", 0.0, -30.0)});   // no place there
        awaitAnswer(*cache);
        // The clock is not advanced between the two photos: the queue was empty after the first
        // answer, so the next request goes out without the pause. The two kinds of failure, no
        // place and a refused coordinate, end in the same set.
        request(*cache, {photoAt("bad", 95.0, 0.0)});    // the geocoder refuses the coordinate
        awaitAnswer(*cache);
        EXPECT_EQ(cache->failedCells(), (std::unordered_set<std::string>{"0.00,-30.00", "95.00,0.00"}));
        EXPECT_TRUE(cache->placesByCell().empty());

        // New photos in the failed cells: nothing is asked.
        request(*cache, {photoAt("sea2", 0.05, -30.05), photoAt("bad2", 95.0, 0.01)});
        EXPECT_FALSE(cache->isGeocoding());
        EXPECT_EQ(m_geocoder->requests().size(), 2u);
        EXPECT_EQ(cache->pendingCount(), 0);
    }
    // Failed cells are remembered in memory only, so a new cache over the same file asks again,
    // which makes the third request.
    auto restarted = makeCache();
    request(*restarted, {photoAt("sea3", 0.0, -30.0)});
    awaitAnswer(*restarted);
    EXPECT_EQ(m_geocoder->requests().size(), 3u);
}

TEST_F(PlaceNameCacheTest, RequestsRunOneAtATimeWithAPauseBetween)
{
    auto cache = makeCache();
    // Both cells are queued together, so the second one is still waiting when the first answer
    // starts the pause.
    request(*cache, {photoAt("a", 61.0, 10.0), photoAt("b", 62.0, 10.0)});
    awaitAnswered(*cache, 1);
    EXPECT_EQ(m_geocoder->requests().size(), 1u);

    // A cell that arrives during the pause waits for its end as well.
    request(*cache, {photoAt("c", 63.0, 10.0)});
    EXPECT_FALSE(cache->isGeocoding());
    // One millisecond short of the pause, then the last one: together they pin the delay to
    // exactly 250 ms.
    m_clock.advance(249ms);
    EXPECT_FALSE(cache->isGeocoding());
    EXPECT_EQ(m_geocoder->requests().size(), 1u);
    m_clock.advance(1ms);
    awaitAnswered(*cache, 2);
    EXPECT_EQ(m_geocoder->requests().size(), 2u);
    EXPECT_EQ(m_geocoder->requests()[1].latitude, 62.0) << "in order of arrival";
    m_clock.advance(249ms);
    EXPECT_EQ(m_geocoder->requests().size(), 2u);
    m_clock.advance(1ms);
    awaitAnswered(*cache, 3);
    EXPECT_EQ(m_geocoder->requests().size(), 3u);
    EXPECT_EQ(m_geocoder->maxConcurrentRequests(), 1);
    EXPECT_EQ(cache->placesByCell().size(), 3u);
}

TEST_F(PlaceNameCacheTest, AnswersAreTrimmedAndAPlaceWithoutCountryHasNone)
{
    auto cache = makeCache();
    request(*cache, {photoAt("p", 48.85, 2.35), photoAt("t", 61.0, 10.0)});
    // Two cells need one pause between them; drain() advances the clock until both are answered.
    drain(*cache);
    EXPECT_EQ(cache->placesByCell().at("48.75,2.25"), (PlaceName{"Paris", "France"}));
    EXPECT_EQ(cache->placesByCell().at("61.00,10.00"), (PlaceName{"Town 40", nullopt}));
    EXPECT_EQ(cache->placesByCell().at("61.00,10.00").displayName(), "Town 40");
}

TEST_F(PlaceNameCacheTest, ThreeQuickAnswersMoveTheDisplayGenerationOnce)
{
    auto cache = makeCache();
    int changes = 0;
    QObject::connect(cache.get(), &PlaceNameCache::displayGenerationChanged, [&] { ++changes; });
    request(*cache, {photoAt("a", 61.0, 10.0), photoAt("b", 62.0, 10.0), photoAt("c", 63.0, 10.0)});
    awaitAnswered(*cache, 1);
    // Each 250 ms step only lets the next request go out, and all three together stay well below
    // the 1.5 s wait for publishing.
    m_clock.advance(250ms);
    awaitAnswered(*cache, 2);
    m_clock.advance(250ms);
    awaitAnswered(*cache, 3); // the third answer: 1.5 s from here
    EXPECT_EQ(cache->placesByCell().size(), 3u);
    EXPECT_EQ(cache->displayGeneration(), 0);

    // The answers come at 0, 250 and 500 ms, so the clock now reads 1999 ms. A wait counted from
    // the first answer would have ended at 1500 ms; staying at 0 shows that each answer restarts
    // it.
    m_clock.advance(1499ms);
    EXPECT_EQ(cache->displayGeneration(), 0);
    m_clock.advance(1ms);
    EXPECT_EQ(cache->displayGeneration(), 1);
    // A long further wait must add nothing: the batch is published once and the wait does not
    // repeat.
    m_clock.advance(10s);
    EXPECT_EQ(cache->displayGeneration(), 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(PlaceNameCacheTest, TheFifthAnswerMovesTheDisplayGenerationAtOnce)
{
    auto cache = makeCache();
    sources::DedupAssetList assets;
    // The latitudes 61 to 65 give five cells that all have an answer in the fake world, so none of
    // them ends up as failed.
    for (int i = 0; i < 5; ++i)
        assets.push_back(photoAt("p" + std::to_string(i), 61.0 + i, 10.0));
    request(*cache, assets);
    for (size_t i = 1; i <= 4; ++i) {
        awaitAnswered(*cache, i);
        EXPECT_EQ(cache->displayGeneration(), 0);
        // After the fourth round this also releases the fifth request. The clock then reads 1000
        // ms, too early for the 1.5 s wait to have published anything.
        m_clock.advance(250ms);
    }
    awaitAnswered(*cache, 5);
    EXPECT_EQ(cache->displayGeneration(), 1) << "no wait after the fifth answer";
    m_clock.advance(10s);
    EXPECT_EQ(cache->displayGeneration(), 1) << "the batch was published; nothing is left to publish";
}

TEST_F(PlaceNameCacheTest, FailedCellsDoNotMoveTheDisplayGeneration)
{
    auto cache = makeCache();
    request(*cache, {photoAt("sea", 0.0, -30.0)});
    awaitAnswer(*cache);
    // Well beyond the 1.5 s wait, so a publication set off by the failed cell would have shown up.
    m_clock.advance(10s);
    EXPECT_EQ(cache->displayGeneration(), 0);
}

TEST_F(PlaceNameCacheTest, TheFileIsWrittenTwoSecondsAfterTheLastAnswer)
{
    auto cache = makeCache();
    request(*cache, {photoAt("a", 48.85, 2.35), photoAt("b", 61.0, 10.0)});
    awaitAnswered(*cache, 1);
    m_clock.advance(250ms); // the second answer 0.25 s after the first restarts the 2 s wait
    awaitAnswered(*cache, 2);
    // The answers came at 0 and 250 ms, and this brings the clock to 2249 ms. A save counted from
    // the first answer would have been due at 2000 ms.
    m_clock.advance(1999ms);
    // Without this the file could be missing merely because a write had not finished yet.
    cache->waitForPendingWrites();
    EXPECT_FALSE(QFile::exists(m_path));

    m_clock.advance(1ms);
    cache->waitForPendingWrites();
    const auto read = readPlaceNamesFile(m_path);
    ASSERT_EQ(read.status, PlaceNamesFileRead::Status::ok);
    EXPECT_EQ(read.places, (PlacesByCell{{"48.75,2.25", {"Paris", "France"}}, {"61.00,10.00", {"Town 40", nullopt}}}));

    // The next start knows both cells and asks for neither.
    cache.reset();
    auto restarted = makeCache();
    EXPECT_EQ(restarted->placesByCell(), read.places);
    // 48.80, 2.30 rounds to 48.75,2.25, a cell loaded from the file, so the count stays at the two
    // requests made before the restart.
    request(*restarted, {photoAt("c", 48.80, 2.30)});
    EXPECT_FALSE(restarted->isGeocoding());
    EXPECT_EQ(m_geocoder->requests().size(), 2u);
}

TEST_F(PlaceNameCacheTest, ASaveStillWaitingIsWrittenWhenTheCacheGoes)
{
    auto cache = makeCache();
    request(*cache, {photoAt("a", 45.7, 4.8)});
    awaitAnswered(*cache, 1);
    // Half of the 2 s wait: the save is due but has not run, which leaves it to the destructor.
    m_clock.advance(1s);
    EXPECT_FALSE(QFile::exists(m_path));
    cache.reset();
    EXPECT_EQ(readPlaceNamesFile(m_path).places, (PlacesByCell{{"45.75,4.75", {"Lyon", "France"}}}));
}

TEST_F(PlaceNameCacheTest, AnUnreadableFileMeansAnEmptyCacheAndIsSetAside)
{
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text breaks off after the colon, so it cannot be parsed.
    file.write("{\"48.75,2.25\":");
    file.close();

    auto cache = makeCache();
    EXPECT_TRUE(cache->placesByCell().empty());
    // The file is moved to the ".damaged" name, not deleted, which keeps its content and frees the
    // path for the next save.
    EXPECT_FALSE(QFile::exists(m_path));
    EXPECT_TRUE(QFile::exists(m_path + ".damaged"));
}

TEST_F(PlaceNameCacheTest, PendingCountMovesInStepsOfFiveAndEndsAtZero)
{
    auto cache = makeCache();
    std::vector<int> published;
    QObject::connect(cache.get(), &PlaceNameCache::pendingCountChanged,
                     [&] { published.push_back(cache->pendingCount()); });
    sources::DedupAssetList assets;
    // One latitude and the longitudes 10 to 49 make forty separate cells, one request each.
    for (int i = 0; i < 40; ++i)
        assets.push_back(photoAt("p" + std::to_string(i), 61.0, 10.0 + i));
    request(*cache, assets);
    drain(*cache);

    EXPECT_EQ(m_geocoder->requests().size(), 40u);
    EXPECT_EQ(cache->pendingCount(), 0);
    ASSERT_GE(published.size(), 2u);
    // The first signal carries the full count and the last one 0. With steps of at least five,
    // going from 40 to 0 takes eight further signals at most, not forty.
    EXPECT_EQ(published.front(), 40);
    EXPECT_EQ(published.back(), 0);
    for (size_t i = 1; i < published.size(); ++i)
        EXPECT_GE(std::abs(published[i] - published[i - 1]), 5) << "step " << i;
}

// For a cell in the map both fields are overwritten, even with nullopt: 64.1, -15.1 rounds to
// 64.00,-15.00, whose entry has no city, so "Old city" is cleared. A cell not in the map, or a
// photo without a location, leaves the fields as they were.
TEST_F(PlaceNameCacheTest, ApplyPlaceNamesWritesOnlyWhatTheCacheKnows)
{
    auto uncached = photoAt("u", 10.0, 10.0);
    uncached->setLocationCity("Kept");
    auto countryOnly = photoAt("c", 64.1, -15.1);
    countryOnly->setLocationCity("Old city");
    countryOnly->setLocationCountry("Old country");
    auto nowhere = photoWithoutPlace("n");
    nowhere->setLocationCity("Kept too");

    const PlacesByCell places{{"64.00,-15.00", {nullopt, "Iceland"}}};
    PlaceNameCache::applyPlaceNames({uncached, countryOnly, nowhere}, places);
    EXPECT_EQ(uncached->locationCity(), "Kept");
    EXPECT_EQ(countryOnly->locationCity(), nullopt);
    EXPECT_EQ(countryOnly->locationCountry(), "Iceland");
    EXPECT_EQ(nowhere->locationCity(), "Kept too");
}

TEST_F(PlaceNameCacheTest, ACellBeingAskedForIsNotQueuedAgain)
{
    // Holds the fake's answer on its worker thread until the test counts the latch down, so the
    // request is certain to be still out when the second photo arrives.
    std::latch release(1);
    m_geocoder->setResponder([&](double latitude, double longitude) {
        release.wait();
        return worldAt(latitude, longitude);
    });
    auto cache = makeCache();
    request(*cache, {photoAt("a", 48.80, 2.26)});
    ASSERT_TRUE(cache->isGeocoding());
    // Another photo of the same cell arrives while its request is out.
    auto later = photoAt("b", 48.85, 2.36);
    request(*cache, {later});
    release.count_down();
    awaitAnswered(*cache, 1);
    // Steps past the pause after the answer. If the cell had been queued a second time, its
    // request would go out now.
    m_clock.advance(PlaceNameCache::interRequestDelay);
    QCoreApplication::processEvents();
    EXPECT_FALSE(cache->isGeocoding());
    EXPECT_EQ(m_geocoder->requests().size(), 1u);
    EXPECT_EQ(cache->pendingCount(), 0);
    // The later photo caused no request of its own but still finds the shared answer in the cache.
    QCoro::waitFor(cache->applyCachedNames({later}));
    EXPECT_EQ(later->locationCity(), "Paris");
}

TEST_F(PlaceNameCacheTest, ACacheDestroyedDuringARequestIgnoresTheAnswer)
{
    std::latch release(1);
    // Set on a worker thread and read on the main one, hence atomic.
    std::atomic<bool> answered = false;
    m_geocoder->setResponder([&](double latitude, double longitude) {
        release.wait();
        answered = true;
        return worldAt(latitude, longitude);
    });
    auto cache = makeCache();
    request(*cache, {photoAt("a", 48.85, 2.35)});
    ASSERT_TRUE(cache->isGeocoding());
    // The latch is still closed here, so destruction must not wait for the request; if it did,
    // count_down() would not be reached and the test would hang.
    cache.reset();
    release.count_down();
    // Makes sure the responder has finished before its flag is read and before the latch it refers
    // to goes out of scope.
    platform::waitForWorkerPools();
    EXPECT_TRUE(answered);
    // The answer's way back to the main thread finds no cache.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The late answer must not cause a save either, so no file appears.
    EXPECT_FALSE(QFile::exists(m_path));
}

} // namespace
} // namespace pq::storage
