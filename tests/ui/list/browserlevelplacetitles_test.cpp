// A level grouped by location retitles its groups as place names arrive:
// the groups and their rows take the names, and nothing but the titles
// changes. Real place-name cache over a scripted geocoder on its own manual
// clock; the level below the root, so its groups are named by their photos.
// The geocoder answers only once the test lets it, however fast the pool is.
#include <atomic>
#include <future>

#include <gtest/gtest.h>

#include <QDir>
#include <QThread>
#include <QThreadPool>
#include <QTemporaryDir>

#include "platform/core/executors.h"
#include "platform/geocoder/fakereversegeocoder.h"
#include "session/placenamefront.h"
#include "storage/places/placenamecache.h"
#include "support/levelfixture.h"

namespace pq::ui::list {
namespace {

using kit::BrowserRegroupAxis;
using kit::BrowserRow;
using test::photos;

// Fixture for a level that takes its titles from a real place-name cache. The objects form a
// chain: the level reads the front, the front is built on the cache, and the cache uses the
// geocoder and the manual clock. Each has to outlive the one before it. The names move only when a
// test opens the gate and advances the clock, so the state before they arrive can be inspected.
class LevelPlaceTitles : public test::LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // The gate and the counter are captured by value, so a pool thread shares ownership of
        // both and does not reach into the fixture. The counter goes up before the wait and down
        // after it, so it counts the threads parked at the gate.
        m_geocoder = std::make_shared<geocoder::FakeReverseGeocoder>([gate = m_gate, held = m_heldAtGate](double latitude, double) {
            ++*held;
            gate.wait();
            --*held;
            // Only the latitude decides: 48.86 falls in the first range and gives Paris, 45.76 in
            // the second and gives Lyon. Anything else gets no place.
            if (latitude > 48 && latitude < 49)
                return std::optional<geocoder::Place>(geocoder::Place{"Paris", "France", "FR", 0});
            if (latitude > 45 && latitude < 46)
                return std::optional<geocoder::Place>(geocoder::Place{"Lyon", "France", "FR", 0});
            return std::optional<geocoder::Place>();
        });
        storage::PlaceNameCache::Options options;
        options.geocoder = m_geocoder;
        // The cache measures its delays on this clock, so they pass only when a test advances it.
        options.clock = &m_placeClock;
        options.filePath = m_dir.filePath("place-names.json");
        m_places = std::make_unique<storage::PlaceNameCache>(std::move(options));
        m_placeNames = std::make_unique<session::PlaceNameFront>(*m_places);
    }

    void TearDown() override
    {
        // The gate has to open first, since a test that stopped early may have left a pool thread
        // waiting there. The rest is then taken down from the user to the used: levels, front,
        // cache.
        letAnswer();
        m_levels.clear();
        m_placeNames.reset();
        m_places.reset();
        LevelFixture::TearDown();
    }

    BrowserLevelModel& locationLevel()
    {
        // Two photos near Paris, three near Lyon a day later and two without a location the day
        // after that: three location groups, of which two can get a name.
        sources::DedupAssetList pool = photos("paris", 2, 1.7e9, kit::GeoLocation{48.86, 2.35});
        const auto lyon = photos("lyon", 3, 1.7e9 + 86400, kit::GeoLocation{45.76, 4.84});
        const auto nowhere = photos("nowhere", 2, 1.7e9 + 2 * 86400);
        pool.insert(pool.end(), lyon.begin(), lyon.end());
        pool.insert(pool.end(), nowhere.begin(), nowhere.end());
        // The library has to learn the photos here, because the pool is moved into the inputs
        // below.
        m_library.addKnown(pool);
        BrowserLevelModel::Inputs inputs;
        inputs.poolAssets = std::move(pool);
        inputs.title = "Trip";
        inputs.initialAxis = BrowserRegroupAxis::location;
        inputs.pathKey = "year:2023";
        BrowserLevelEnvironment env = environment();
        env.placeNames = m_placeNames.get();
        m_levels.push_back(std::make_unique<BrowserLevelModel>(env, std::move(inputs)));
        return *m_levels.back();
    }

    // The fixture's settle(), but a request held at the geocoder's gate is
    // not waited for: its pool thread waits for the test.
    void settle()
    {
        // One pass is not enough: handled events can start new pool work, and finished work can
        // post new events.
        for (int i = 0; i < 20; ++i) {
            platform::workerPool(platform::TaskPriority::userInitiated).waitForDone();
            const QThreadPool& utility = platform::workerPool(platform::TaskPriority::utility);
            // Waits until the only busy threads are those held at the gate. With one thread active
            // and one held the loop ends at once; after the release the held count drops to 0 and
            // it waits for all of them.
            while (utility.activeThreadCount() > m_heldAtGate->load())
                QThread::msleep(1);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }

    void letAnswer()
    {
        // A promise throws when its value is set twice, and both answerPlaces() and TearDown()
        // come through here.
        if (!m_released) {
            m_release.set_value();
            m_released = true;
        }
    }

    // Answers both named cells and lets the cache tell its views.
    void answerPlaces()
    {
        letAnswer();
        // The cache spaces its requests, so the clock moves on by one delay per round until both
        // cells have an entry. The size is checked first, so a filled cache leaves the clock where
        // it is.
        ASSERT_TRUE(runUntil([&] {
            if (m_places->placesByCell().size() >= 2)
                return true;
            m_placeClock.advance(storage::PlaceNameCache::interRequestDelay);
            return false;
        }));
        // The cache holds back its display update for this long; without the step the names would
        // be stored but not shown.
        m_placeClock.advance(storage::PlaceNameCache::displayDebounce);
        settle();
    }

    // Works on its own copy, so the caller's rows keep their titles. With the titles blank,
    // comparing two lists compares order and all the other fields.
    static std::vector<BrowserRow> withoutTitles(std::vector<BrowserRow> rows)
    {
        for (BrowserRow& row : rows)
            row.title.clear();
        return rows;
    }

    static std::vector<std::string> titlesOf(const std::vector<kit::BrowserAssetGroup>& groups)
    {
        std::vector<std::string> titles;
        for (const auto& group : groups)
            titles.push_back(group.title);
        return titles;
    }

    QTemporaryDir m_dir;
    // Has to be declared before m_gate, whose initializer takes the future from it. The future is
    // shared so that more than one request can wait on it.
    std::promise<void> m_release;
    std::shared_future<void> m_gate = m_release.get_future().share();
    bool m_released = false;
    std::shared_ptr<std::atomic<int>> m_heldAtGate = std::make_shared<std::atomic<int>>(0);
    platform::ManualClock m_placeClock;
    std::shared_ptr<geocoder::FakeReverseGeocoder> m_geocoder;
    std::unique_ptr<storage::PlaceNameCache> m_places;
    std::unique_ptr<session::PlaceNameFront> m_placeNames;
};

TEST_F(LevelPlaceTitles, LocationGroupsTakeThePlaceNamesAndOnlyTitlesChange)
{
    BrowserLevelModel& level = locationLevel();
    ASSERT_TRUE(patched(level));
    // The gate is still closed, so the structure settles with the requests unanswered and the
    // groups carry their titles from before the names.
    settle();
    ASSERT_EQ(level.structure()->structureGroupCount(), 3);
    const std::vector<BrowserRow> before = level.listing()->allRowValues();
    // A copy, not a reference: the level changes its own groups when the names arrive.
    const auto groupsBefore = level.structure()->structureGroups();
    const std::vector<std::string> titlesBefore = titlesOf(groupsBefore);
    EXPECT_EQ(std::count(titlesBefore.begin(), titlesBefore.end(), "Paris, France"), 0);
    const int generation = m_places->displayGeneration();

    answerPlaces();
    ASSERT_GT(m_places->displayGeneration(), generation) << "the names reached the cache's views";
    settle();

    std::vector<std::string> titles = titlesOf(level.structure()->structureGroups());
    // Sorted because this check is about the names alone; the order is compared by index below.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Lyon, France", "No location", "Paris, France"}));

    // Groups: same ids, order and members; rows: same order and fields.
    ASSERT_EQ(level.structure()->structureGroups().size(), groupsBefore.size());
    for (std::size_t i = 0; i < groupsBefore.size(); ++i) {
        EXPECT_EQ(level.structure()->structureGroups()[i].id, groupsBefore[i].id);
        EXPECT_EQ(level.structure()->structureGroups()[i].memberAssetURIs, groupsBefore[i].memberAssetURIs);
    }
    EXPECT_EQ(withoutTitles(level.listing()->allRowValues()), withoutTitles(before));
    for (const BrowserRow& row : level.listing()->allRowValues()) {
        const auto group = std::find_if(level.structure()->structureGroups().begin(), level.structure()->structureGroups().end(),
                                        [&](const auto& g) { return g.id == row.id; });
        ASSERT_NE(group, level.structure()->structureGroups().end());
        EXPECT_EQ(row.title, group->title) << "the row follows its group";
    }
    // The rows shown follow, and so does the list after a rating's overlay.
    level.listing()->applyDecisionOverlay();
    settle();
    std::vector<std::string> shown;
    for (const auto& row : level.listing()->displayRows())
        shown.push_back(row->title);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"Lyon, France", "No location", "Paris, France"}));
}

TEST_F(LevelPlaceTitles, NamesKnownAlreadyTitleTheGroupsAtOnceAndOtherAxesStay)
{
    // A first level asks for the names; a second finds them known.
    BrowserLevelModel& first = locationLevel();
    ASSERT_TRUE(patched(first));
    answerPlaces();
    // Destroys the first level, so `first` must not be used from here on. The names live on in the
    // cache alone.
    m_levels.clear();

    BrowserLevelModel& level = locationLevel();
    ASSERT_TRUE(patched(level));
    // Neither the gate nor the clock is touched for the second level, so its names can only come
    // from what the cache already holds.
    settle();
    std::vector<std::string> titles = titlesOf(level.structure()->structureGroups());
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Lyon, France", "No location", "Paris, France"}));

    level.structure()->setRegroupAxis(BrowserRegroupAxis::day);
    // Waits for groups as well as for the end of building, so that the loop below has titles to
    // look at.
    ASSERT_TRUE(runUntil([&] { return !level.structure()->isBuildingStructure() && level.structure()->structureGroupCount() > 0; }));
    settle();
    // Both place titles end in "France", so one search rules out either of them being left on a
    // day group.
    for (const auto& group : level.structure()->structureGroups())
        EXPECT_EQ(group.title.find("France"), std::string::npos) << group.title;
}

} // namespace
} // namespace pq::ui::list
