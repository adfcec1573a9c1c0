/*
 * Checks how a library change becomes a report against a watched fetch: first by calling
 * LibraryChangeMapping::apply with hand-built changes, then through ApplePhotosSource while it
 * loads and watches. The mapping tests take their fetch before they alter the library, so there is
 * an old and a new state to compare. The source tests depend on the main thread's event loop for
 * delivery. Two of them also hold a worker inside the source's clock, which fixes the order in
 * which a load and a second load or mapping finish.
 */
#include "sources/photos/librarychangemapping.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include "sources/photos/applephotossource.h"
#include "support/photostesting.h"

namespace pq::sources {
namespace {

using photolibrary::LibraryChange;
using photolibrary::MediaType;
using test::day;
using test::GeneratedLibrary;
using test::run;
using test::testNow;

class LibraryChangeMappingTest : public ::testing::Test {
protected:
    // The fixed clock makes "recently edited" depend only on the dates a test sets, not on the
    // moment it runs.
    LibraryChangeMappingTest()
        : reader(lib.library, [] { return testNow; })
    {
    }

    // Tests take this before they alter the library, so that it stands for what was on show until
    // the change.
    photolibrary::AssetFetchResult allPhotos() const
    {
        return lib.library->fetchAssets(PhotoLibraryReader::standardOptions());
    }

    // A change as the library would report it for these entries.
    LibraryChange change(const std::vector<std::string>& inserted, const std::vector<std::string>& trashed,
                         bool incremental = true) const
    {
        // Only describes the entries and alters nothing in the library; a test that needs the
        // library to match must make the edit itself.
        std::vector<LibraryChange::Entry> entries;
        for (const auto& id : inserted)
            entries.push_back({LibraryChange::Kind::inserted, id, {}});
        for (const auto& id : trashed)
            entries.push_back({LibraryChange::Kind::trashed, id, {}});
        return LibraryChange(lib.library, std::move(entries), incremental);
    }

    void trash(const std::vector<std::string>& ids)
    {
        lib.library->performChanges([&](auto& r) { r.deleteAssets(ids); });
    }

    // The creation date is free while the edit lies 3600 seconds before testNow, so an old photo
    // can count as recent by its edit alone.
    std::string editedAnHourAgo(double created)
    {
        photolibrary::AssetDraft draft;
        draft.creationDate = created;
        draft.modificationDate = testNow - 3600;
        return lib.library->addAssets({draft}).front();
    }

    // Must stay above the reader, which is built from lib.library: members are initialised in the
    // order of their declaration.
    GeneratedLibrary lib;
    PhotoLibraryReader reader;
};

TEST_F(LibraryChangeMappingTest, ManyObjectsGiveAFullReload)
{
    // The numbers sit right at the limit: 150 insertions and 50 removals make 200 objects, which
    // are still itemised, and the 51st removal makes 201, which are not.
    const auto old = lib.addDaily(60, testNow - 100 * day);
    const auto watched = allPhotos();
    const auto inserted = lib.addDaily(150, testNow - 10 * day, 60.0);

    // 150 inserted and 50 removed are described one by one.
    trash({old.begin(), old.begin() + 50});
    auto mapping = LibraryChangeMapping::apply(change(inserted, {old.begin(), old.begin() + 50}), watched, false, reader);
    ASSERT_TRUE(mapping.fetch);
    EXPECT_FALSE(mapping.change.requiresFullReload);
    EXPECT_EQ(mapping.change.inserted.size(), 150u);
    EXPECT_EQ(mapping.change.removedURIs.size(), 50u);

    // One more removal crosses the limit.
    trash({old[50]});
    // The fetch is still the one from before both removals, so the second change has to list all
    // 51 trashed photos and not just the latest.
    mapping = LibraryChangeMapping::apply(change(inserted, {old.begin(), old.begin() + 51}), watched, false, reader);
    ASSERT_TRUE(mapping.fetch);
    EXPECT_TRUE(mapping.change.requiresFullReload);
    // Of the 60 old photos 51 are trashed, which leaves 9 beside the 150 new ones. A full reload
    // still hands over the new fetch.
    EXPECT_EQ(mapping.fetch->count(), 150u + 9u);
}

TEST_F(LibraryChangeMappingTest, NonIncrementalDetailsGiveAFullReload)
{
    const auto ids = lib.addDaily(3, testNow - 100 * day);
    const auto watched = allPhotos();
    // One entry is far below the limit, so the reload can only come from the `false` given for
    // incremental.
    const auto mapping = LibraryChangeMapping::apply(change({ids[0]}, {}, false), watched, false, reader);
    ASSERT_TRUE(mapping.fetch);
    EXPECT_TRUE(mapping.change.requiresFullReload);
}

TEST_F(LibraryChangeMappingTest, VideoInAWatchedAlbumYieldsNothing)
{
    const auto ids = lib.addDaily(2, testNow - 100 * day);
    const auto album = lib.album("Trip", ids);
    const auto watched = lib.library->fetchAssets(album, PhotoLibraryReader::standardOptions());
    const auto video = lib.add({testNow - day}, MediaType::video);
    // The video really joins the album, so the album itself has changed. What counts is that the
    // watched list of photos has not, and then there is neither a new fetch nor a change to
    // report.
    lib.library->performChanges([&](auto& r) { r.addAssets(album, video); });
    const auto mapping = LibraryChangeMapping::apply(change(video, {}), watched, false, reader);
    EXPECT_FALSE(mapping.fetch);
    EXPECT_TRUE(mapping.change.isEmpty());
}

TEST_F(LibraryChangeMappingTest, UntouchedFetchReportsNothing)
{
    const auto ids = lib.addDaily(2, testNow - 100 * day);
    const auto album = lib.album("Trip", {ids[0]});
    const auto watched = lib.library->fetchAssets(album, PhotoLibraryReader::standardOptions());
    lib.library->performChanges([&](auto& r) { r.setFavorite(ids[1], true); });
    // Recently edited additions are switched on here, so the photo outside the album could have
    // come in that way. Being marked as a favourite must not be enough for that.
    const auto mapping = LibraryChangeMapping::apply(change({ids[1]}, {}), watched, true, reader);
    EXPECT_FALSE(mapping.fetch);
}

TEST_F(LibraryChangeMappingTest, RecentlyEditedAdditionsFollowTheFetchSize)
{
    struct Case {
        const char* name;
        std::size_t fetchSize;
        bool addsRecentlyEdited;
        bool reported;
    };
    // A watched fetch of 2000 still gets the edited photo, one of 2001 does not. In the second
    // case the photo is dropped silently: no fetch comes back and no reload is asked for.
    const std::vector<Case> cases = {
        {"2000 assets", 2000, true, true},
        {"2001 assets", 2001, true, false},
        // Only the scope that lists the edited photos gets them.
        {"scope without them", 10, false, false},
    };
    for (const auto& c : cases) {
        GeneratedLibrary fresh;
        const PhotoLibraryReader freshReader(fresh.library, [] { return testNow; });
        fresh.addDaily(c.fetchSize, testNow - 100 * day, 60.0);
        // Collects everything generated so far, so it must run before the outside photo is added;
        // otherwise that photo would be in the album too.
        const auto album = fresh.album("Watched", fresh.library->fetchAssets({}).localIdentifiers());
        const auto watched = fresh.library->fetchAssets(album, PhotoLibraryReader::standardOptions());
        ASSERT_EQ(watched.count(), c.fetchSize);
        photolibrary::AssetDraft draft;
        // Created long ago, edited an hour ago and never put into the album: only its edit date
        // can bring this photo into the report.
        draft.creationDate = testNow - 500 * day;
        draft.modificationDate = testNow - 3600;
        const auto outside = fresh.library->addAssets({draft}).front();
        const LibraryChange libraryChange(fresh.library, {{LibraryChange::Kind::inserted, outside, {}}}, true);
        const auto mapping = LibraryChangeMapping::apply(libraryChange, watched, c.addsRecentlyEdited, freshReader);
        if (c.reported) {
            ASSERT_TRUE(mapping.fetch) << c.name;
            ASSERT_EQ(mapping.change.inserted.size(), 1u) << c.name;
            EXPECT_EQ(mapping.change.inserted[0]->uri(), outside) << c.name;
        } else {
            EXPECT_FALSE(mapping.fetch) << c.name;
        }
    }
}

TEST_F(LibraryChangeMappingTest, TooManyRecentlyEditedGiveAFullReload)
{
    const auto watched = allPhotos();
    // One more than the 200 objects that are still itemised. The watched album stays empty, so the
    // reload comes from the edited additions alone.
    std::vector<photolibrary::AssetDraft> drafts(201);
    for (auto& d : drafts) {
        d.creationDate = testNow - 500 * day;
        d.modificationDate = testNow - 60;
    }
    // Hidden from the watched fetch by an album scope that holds none of them.
    const auto album = lib.album("Empty");
    const auto albumFetch = lib.library->fetchAssets(album, PhotoLibraryReader::standardOptions());
    const auto ids = lib.library->addAssets(drafts);
    const auto mapping = LibraryChangeMapping::apply(change(ids, {}), albumFetch, true, reader);
    ASSERT_TRUE(mapping.fetch);
    EXPECT_TRUE(mapping.change.requiresFullReload);
    (void)watched;
}

TEST_F(LibraryChangeMappingTest, EditedAdditionsComeFirstAndSkipRemovals)
{
    const auto ids = lib.addDaily(3, testNow - 100 * day);
    const auto album = lib.album("Trip", ids);
    const auto watched = lib.library->fetchAssets(album, PhotoLibraryReader::standardOptions());
    // This photo is in neither the album nor the change passed below, so the mapping has to find
    // it through the reader.
    const auto edited = editedAnHourAgo(testNow - 300 * day);
    const auto newcomer = lib.addDaily(1, testNow - 2 * day);
    lib.library->performChanges([&](auto& r) {
        r.addAssets(album, newcomer);
        // The photo leaves the album but stays in the library; for the watched fetch that is a
        // removal like any other.
        r.removeAssets(album, {ids[0]});
    });
    const auto mapping = LibraryChangeMapping::apply(change(newcomer, {ids[0]}), watched, true, reader);
    ASSERT_TRUE(mapping.fetch);
    std::vector<std::string> inserted;
    for (const auto& a : mapping.change.inserted)
        inserted.push_back(a->uri());
    EXPECT_EQ(inserted, (std::vector<std::string>{edited, newcomer[0]}));
    EXPECT_EQ(mapping.change.removedURIs, std::vector<std::string>{ids[0]});
}

// The source follows the library through its observer.
class ApplePhotosWatchTest : public LibraryChangeMappingTest {
protected:
    // Lets the library tell its observers and the main thread deliver.
    void settle()
    {
        lib.library->checkForChanges();
        // Waits at most half a second for a callback that raises `delivered`. When none comes,
        // which is what a test of silence expects, the full time passes.
        QDeadlineTimer deadline(500);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (delivered > lastSeen)
                break;
        }
        // Some more rounds for the mapping task to come back.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        lastSeen = delivered;
    }

    // Raised by the callbacks a test passes in. settle() ends its first wait once this exceeds
    // lastSeen, the value kept from the settle() before.
    int delivered = 0;
    int lastSeen = 0;
};

TEST_F(ApplePhotosWatchTest, SecondStartReplacesTheCallbackAndReleasedSourceIgnoresChanges)
{
    const auto ids = lib.addDaily(3, testNow - 100 * day);
    auto source = std::make_unique<ApplePhotosSource>(lib.library, [] { return testNow; });
    // The load sets the watched fetch, which later changes are compared with.
    run(source->loadAssets(PhotoLibraryScope::allPhotos(), [](DedupAssetList, bool) -> QCoro::Task<> { co_return; }));

    std::vector<PhotoSourceChange> first, second;
    source->startWatching(PhotoLibraryScope::allPhotos(), [&](const PhotoSourceChange& c) { first.push_back(c); ++delivered; });
    source->startWatching(PhotoLibraryScope::allPhotos(), [&](const PhotoSourceChange& c) { second.push_back(c); ++delivered; });
    EXPECT_TRUE(source->isWatching());

    const auto added = lib.addDaily(1, testNow - 50 * day);
    // Mapping against the fetch that stood: wait until the change arrived.
    QDeadlineTimer deadline(5000);
    while (second.empty() && !deadline.hasExpired()) {
        lib.library->checkForChanges();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(first.empty());
    ASSERT_EQ(second.size(), 1u);
    ASSERT_EQ(second[0].inserted.size(), 1u);
    EXPECT_EQ(second[0].inserted[0]->uri(), added[0]);
    // Three photos from the start and the added one: the source has moved its fetch forward along
    // with the report.
    EXPECT_EQ(source->watchedFetch()->count(), 4u);

    // Stopped: nothing more arrives; the fetch stays.
    source->stopWatching();
    EXPECT_FALSE(source->isWatching());
    lib.addDaily(1, testNow - 60 * day);
    settle();
    EXPECT_EQ(second.size(), 1u);
    // The library now holds five photos, but a stopped source keeps the fetch of four it had.
    EXPECT_EQ(source->watchedFetch()->count(), 4u);

    // A change already on its way to a released source does nothing.
    source->startWatching(PhotoLibraryScope::allPhotos(), [&](const PhotoSourceChange& c) { second.push_back(c); });
    lib.addDaily(1, testNow - 70 * day);
    // The library is checked before the source is released, and events run only afterwards, so
    // anything queued by the check meets a source that is gone.
    lib.library->checkForChanges();
    source.reset();
    for (int i = 0; i < 30; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(second.size(), 1u);
}

// The source's clock, able to hold the worker that asks it until released:
// the Recents additions and the mapping of a change ask it off the main
// thread, so a test can let other work finish first.
class HeldClock {
public:
    // Asked while holding, it counts the caller as waiting and blocks it until release(). The wait
    // gives up the mutex, without which release() could never get in, and ends after ten seconds
    // so that a failed test does not hang. The answer is testNow in either case.
    double now()
    {
        std::unique_lock lock(m_mutex);
        if (m_holding) {
            ++m_waiting;
            m_changed.notify_all();
            m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return !m_holding; });
        }
        return testNow;
    }

    // Call this before starting the work to be held, or the worker may already have passed the
    // clock.
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }

    // Runs the main thread's events until a worker is held.
    bool awaitHeldWorker()
    {
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            {
                // The lock ends with this block, before events run, so that a worker can enter
                // now() in the meantime.
                std::lock_guard lock(m_mutex);
                if (m_waiting > 0)
                    return true;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return false;
    }

    void release()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    // Only ever counts up, so one clock serves one hold: after a second hold() awaitHeldWorker()
    // would return true at once.
    int m_waiting = 0;
};

// For loads that are run only to set the watched fetch.
QCoro::Task<> ignoreBatch(DedupAssetList, bool)
{
    co_return;
}

TEST_F(ApplePhotosWatchTest, AChangeMappedWhileAnotherScopeLoadsIsMappedAgainstThatScope)
{
    // Declared before the source, whose clock function refers to it, so that it is destroyed after
    // the source.
    HeldClock clock;
    const auto ids = lib.addDaily(3, testNow - 100 * day);
    const auto album = lib.album("B", {ids[2]});
    auto source = std::make_unique<ApplePhotosSource>(lib.library, [&clock] { return clock.now(); });
    run(source->loadAssets(PhotoLibraryScope::recents(), ignoreBatch));

    // A photo appears before the observer looks, so only this handling sees it.
    const auto added = lib.addDaily(1, testNow - 50 * day);
    std::vector<PhotoSourceChange> reported;
    source->startWatching(PhotoLibraryScope::recents(), [&](const PhotoSourceChange& c) { reported.push_back(c); });

    // Its mapping against Recents is held while the browser switches to the album.
    clock.hold();
    // The task is kept and not run to its end here, because the album load has to finish while
    // this mapping waits in the clock.
    auto handling = source->handleLibraryChange(
        LibraryChange(lib.library, {{LibraryChange::Kind::inserted, added[0], {}}}, true));
    ASSERT_TRUE(clock.awaitHeldWorker());
    run(source->loadAssets(PhotoLibraryScope::album(QString::fromStdString(album), QStringLiteral("B")), ignoreBatch));
    clock.release();
    run(std::move(handling));

    // The new photo is not in the album: nothing to tell, and the album stays watched.
    EXPECT_TRUE(reported.empty());
    ASSERT_TRUE(source->watchedFetch());
    // Had the late mapping stored its result, the fetch would be the one of Recents again and
    // later changes would be compared with the wrong scope.
    EXPECT_EQ(source->watchedFetch()->collectionIdentifier(), album);
    EXPECT_EQ(source->watchedFetch()->localIdentifiers(), std::vector<std::string>{ids[2]});
    source->stopWatching();
}

TEST_F(ApplePhotosWatchTest, ALoadThatEndsAfterALaterOneLeavesTheLaterScopeWatched)
{
    HeldClock clock;
    const auto ids = lib.addDaily(3, testNow - 100 * day);
    const auto album = lib.album("B", {ids[1]});
    auto source = std::make_unique<ApplePhotosSource>(lib.library, [&clock] { return clock.now(); });

    // Recents is held at its recently edited additions while the album loads.
    clock.hold();
    std::vector<bool> recentsBatches;
    auto recents = source->loadAssets(PhotoLibraryScope::recents(), [&](DedupAssetList, bool isFinal) -> QCoro::Task<> {
        recentsBatches.push_back(isFinal);
        co_return;
    });
    // The album load may start only once Recents is known to be held; otherwise Recents could
    // finish first and the order under test would not occur.
    ASSERT_TRUE(clock.awaitHeldWorker());
    run(source->loadAssets(PhotoLibraryScope::album(QString::fromStdString(album), QStringLiteral("B")), ignoreBatch));
    clock.release();
    run(std::move(recents));

    // The late load still delivers its batch; the album stays the watched scope.
    EXPECT_EQ(recentsBatches, std::vector<bool>{true});
    ASSERT_TRUE(source->watchedFetch());
    EXPECT_EQ(source->watchedFetch()->collectionIdentifier(), album);
}

} // namespace
} // namespace pq::sources
