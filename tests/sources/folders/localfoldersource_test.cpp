/*
 * Takes LocalFolderSource through its work on real temporary folders: adding and removing roots,
 * loading assets in batches, building outlines, the chooser and refusal alerts, and watching for
 * changes. The fixture makes a policy whose home is a folder in the temporary tree, and open
 * builds a source over a bookmark store in the app folder. One-off coroutines run to their end in
 * QCoro::waitFor. Watch reports arrive through the event loop, so those tests pump it with
 * processEventsUntil, and a condition that is false throughout stands for a stretch of quiet.
 */
#include "sources/folders/localfoldersource.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QStandardPaths>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include "sources/folders/folderenumerator.h"
#include "sources/folders/folderpolicyenvironment.h"
#include "sources/folders/folderrootpolicy.h"
#include "sources/folders/support/folders.h"
#include "sources/folders/support/images.h"
#include "support/qtwait.h"

namespace pq::sources {
namespace {

// One call of the load callback. The defaulted comparison lets a test compare the whole run of
// calls with an expected list.
struct Batch {
    std::size_t size;
    bool isFinal;
    bool operator==(const Batch&) const = default;
};

// Adds folders the way the browser model does.
class BrowserDouble : public LibraryFolderAdding {
public:
    explicit BrowserDouble(LocalFolderSource& source)
        : m_source(source)
    {
    }
    QCoro::Task<std::optional<FolderDeniedAlert>> addFolder(QString folderPath) override
    {
        // Noted before the attempt, so refused folders are in the list as well as accepted ones.
        added.push_back(folderPath);
        std::optional<FolderDeniedAlert> alert;
        // The refusal is turned into an alert here, so that no exception leaves the coroutine; an
        // empty result means the folder was added.
        try {
            m_source.addFolder(folderPath);
        } catch (const std::exception& error) {
            alert = FolderDeniedAlert::make(QFileInfo(folderPath).fileName(), error);
        }
        co_return alert;
    }
    QStringList added;

private:
    // Not owned; the source has to outlive this double.
    LocalFolderSource& m_source;
};

class LocalFolderSourceTest : public ::testing::Test {
protected:
    LocalFolderSourceTest()
    {
        auto env = FolderPolicyEnvironment::current();
        // Replaces the real home directory, so tests can offer "the home folder" without depending
        // on the account they run under.
        env.homeDirectory = m_folders.mkdir(QStringLiteral("home/ann"));
        env.containerDirectory.reset();
        // Filled in the constructor body because the environment needs m_folders first. The stores
        // receive its address, so it is a fixture member and outlives the sources made in test
        // bodies.
        m_policy.emplace(std::move(env));
    }

    // Each call makes a new store over the same app folder, so sources opened one after another in
    // a test share that place on disk.
    std::unique_ptr<LocalFolderSource> open(std::shared_ptr<FolderScanCache> cache = nullptr)
    {
        auto store = std::make_shared<FolderBookmarkStore>(m_folders.path(QStringLiteral("app")),
                                                           FolderBookmarkStoreServices{&*m_policy, nullptr});
        return std::make_unique<LocalFolderSource>(store, LocalFolderSource::RejectDestinationFactory{}, cache);
    }
    // `count` copies of a small JPEG, each a minute apart in file time.
    QString photoFolder(const QString& relative, int count)
    {
        const QString folder = m_folders.mkdir(relative);
        const QByteArray jpeg = test::smallJpeg();
        // Ten days back keeps every file time in the past: 3000 photos a minute apart span little
        // more than two days.
        const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-10);
        for (int i = 0; i < count; ++i) {
            // Padded to four digits, as in IMG_0007.JPG, so names rise together with the file
            // times.
            const QString path = m_folders.write(relative + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), jpeg);
            QFile file(path);
            // QFile sets a file time only on an open file.
            file.open(QIODevice::ReadWrite);
            file.setFileTime(base.addSecs(60 * i), QFileDevice::FileModificationTime);
        }
        return folder;
    }
    // Runs one load to its end and returns the batches in order of arrival. If last is given, it
    // is overwritten by each batch and so ends up with the final one.
    std::vector<Batch> load(LocalFolderSource& source, const PhotoLibraryScope& scope, DedupAssetList* last = nullptr)
    {
        std::vector<Batch> batches;
        QCoro::waitFor(source.loadAssets(scope, [&](DedupAssetList assets, bool isFinal) -> QCoro::Task<> {
            // The size has to be read before the list is moved into last below.
            batches.push_back({assets.size(), isFinal});
            if (last)
                *last = std::move(assets);
            co_return;
        }));
        return batches;
    }

    test::Folders m_folders;
    std::optional<FolderRootPolicy> m_policy;
};

TEST_F(LocalFolderSourceTest, AuthorizationFollowsTheRoots)
{
    auto source = open();
    EXPECT_EQ(source->authorizationState(), PhotoAuthorizationState::notDetermined);
    const auto root = source->addFolder(photoFolder(QStringLiteral("Trip"), 2));
    EXPECT_EQ(source->authorizationState(), PhotoAuthorizationState::authorized);
    source->removeFolder(root.id);
    EXPECT_EQ(source->authorizationState(), PhotoAuthorizationState::notDetermined);
    // This is the home directory set by the fixture. The refusal leaves no root behind, so the
    // state checked next is still notDetermined.
    EXPECT_THROW(source->addFolder(m_folders.path(QStringLiteral("home/ann"))), FolderRootPolicyException);
    EXPECT_EQ(source->authorizationState(), PhotoAuthorizationState::notDetermined);
}

TEST_F(LocalFolderSourceTest, LoadsNewestFirstInCumulativeBatches)
{
    // Each batch repeats what came before: 3000 photos arrive as 200, then 2500, then all 3000.
    // Exactly 200 fit the first batch, which is then the final one, with no further batch after
    // it.
    const struct {
        int photos;
        std::vector<Batch> batches;
    } cases[] = {
        {3000, {{200, false}, {2500, false}, {3000, true}}},
        {150, {{150, true}}},
        {200, {{200, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.photos);
        auto source = open();
        // The folder name carries the count, so the three cases do not mix their photos.
        const auto root = source->addFolder(photoFolder(QStringLiteral("n%1/DCIM").arg(c.photos), c.photos));
        DedupAssetList last;
        EXPECT_EQ(load(*source, PhotoLibraryScope::folder(root.id, QString(), root.displayName), &last), c.batches);
        ASSERT_EQ(last.size(), std::size_t(c.photos));
        // With this comparison the check fails as soon as a photo is newer than the one before it.
        EXPECT_TRUE(std::is_sorted(last.begin(), last.end(), [](const auto& a, const auto& b) {
            return a->creationDate() > b->creationDate();
        }));
    }
}

TEST_F(LocalFolderSourceTest, ScopesThatLoadNothingGiveOneEmptyFinalBatch)
{
    auto source = open();
    // A caller that waits for the final flag gets it even when there is nothing to load, whether
    // the scope is of another kind or names an unknown root.
    EXPECT_EQ(load(*source, PhotoLibraryScope::recents()), (std::vector<Batch>{{0, true}}));
    EXPECT_EQ(load(*source, PhotoLibraryScope::folder(QStringLiteral("NO-SUCH-ROOT"), QString(), QString())),
              (std::vector<Batch>{{0, true}}));
}

TEST_F(LocalFolderSourceTest, OutlineDropsRootsOverTheBudget)
{
    int walks = 0;
    // A real scan with a counter in front. The budget is passed on by reference, so the scan draws
    // on the same number the cache handed in; 5 is enough for Small but not for the 8 photos of
    // Large.
    auto cache = std::make_shared<FolderScanCache>(5, [&](const QString& path, const QString& id, int& budget) {
        ++walks;
        return scanFolderTree(path, id, QString(), QFileInfo(path).fileName(), budget);
    });
    auto source = open(cache);
    const auto small = source->addFolder(photoFolder(QStringLiteral("Small"), 2));
    const auto large = source->addFolder(photoFolder(QStringLiteral("Large"), 8));
    // The path ends in Sub/.., which is Other itself, so this root has its one photo a level down.
    const auto other = source->addFolder(photoFolder(QStringLiteral("Other/Sub"), 1) + QStringLiteral("/.."));

    const auto outline = QCoro::waitFor(source->loadAlbumOutline());
    ASSERT_EQ(outline.size(), 2u);
    EXPECT_EQ(outline[0].folderRootId, small.id);
    EXPECT_EQ(outline[1].folderRootId, other.id);
    EXPECT_EQ(source->lastScanPolicyMessage(), message(FolderRootPolicyError::tooLarge));
    EXPECT_FALSE(source->store().bookmark(large.id));
    // A second store over the same folder shows that the refused root is gone from disk too, not
    // just from the memory of the first.
    EXPECT_FALSE(FolderBookmarkStore(m_folders.path(QStringLiteral("app")), {&*m_policy, nullptr}).bookmark(large.id));

    const int walksBefore = walks;
    QCoro::waitFor(source->loadAlbumOutline());
    // The refused root no longer counts as a root, so it causes no new walk either.
    EXPECT_EQ(walks, walksBefore) << "the cached trees serve the second outline";
}

TEST_F(LocalFolderSourceTest, AddFoldersShowsRefusalsInOneAlert)
{
    auto source = open();
    std::vector<std::pair<QString, QString>> shown;
    // The first view, the chooser, is left empty because addFolders is given its folders directly;
    // the second records each alert.
    source->setViews({{}, [&](QString title, QString text) -> QCoro::Task<> {
                          shown.emplace_back(title, text);
                          co_return;
                      }});
    BrowserDouble browser(*source);
    const QString home = m_folders.path(QStringLiteral("home/ann"));
    const QString missing = m_folders.path(QStringLiteral("missing"));
    // Home and the missing folder are refused and Trip is accepted. A refusal does not stop the
    // folders after it: three are tried, one bookmark is made, and both refusals share one alert
    // with a general title.
    QCoro::waitFor(source->addFolders({home, photoFolder(QStringLiteral("Trip"), 1), missing}, browser));
    EXPECT_EQ(browser.added.size(), 3);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, QStringLiteral("Folders Not Added"));
    EXPECT_EQ(source->store().bookmarks().size(), 1u);

    shown.clear();
    QCoro::waitFor(source->addFolders({home}, browser));
    ASSERT_EQ(shown.size(), 1u);
    // A single refusal keeps its own title instead of the general one.
    EXPECT_EQ(shown[0].first, QStringLiteral("Home Folder Not Added"));

    shown.clear();
    QCoro::waitFor(source->addFolders({}, browser));
    EXPECT_TRUE(shown.empty());
}

// The views answer later, as a dialog does: the flow waits for them.
TEST_F(LocalFolderSourceTest, AddFoldersFinishesOnlyWhenTheAlertIsDismissed)
{
    auto source = open();
    // Stands for the open dialog: the alert's coroutine stays suspended on this future until the
    // test finishes the promise.
    QPromise<void> dismissed;
    QFuture<void> dismissal = dismissed.future();
    QStringList titles;
    source->setViews({{}, [&](QString title, QString) -> QCoro::Task<> {
                          titles.push_back(title);
                          co_await dismissal;
                      }});
    BrowserDouble browser(*source);
    bool finished = false;
    const QStringList folders{m_folders.path(QStringLiteral("home/ann"))};
    auto flow = [&]() -> QCoro::Task<> {
        auto adding = source->addFolders(folders, browser);
        co_await std::move(adding);
        finished = true;
    };
    // A QCoro task starts when it is called, so this runs the flow up to its first suspension; the
    // event loop carries it on from there.
    auto running = flow();
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return titles.size() == 1; }));
    // One more round of events gives a flow that did not wait for the alert the chance to finish
    // and be noticed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(finished) << "the alert is still open";
    dismissed.start();
    // Completes the future, which resumes the alert's coroutine and, through it, addFolders and
    // the flow.
    dismissed.finish();
    EXPECT_TRUE(pq::test::processEventsUntil([&] { return finished; }));
    EXPECT_EQ(titles, QStringList{QStringLiteral("Home Folder Not Added")});
}

TEST_F(LocalFolderSourceTest, ChooserAnswersAsynchronouslyAndOpensAtPictures)
{
    auto source = open();
    EXPECT_TRUE(QCoro::waitFor(source->chooseFolders()).isEmpty()) << "no chooser: nothing chosen";

    QString prompt, text, start;
    const QStringList chosen{m_folders.path(QStringLiteral("a")), m_folders.path(QStringLiteral("b"))};
    // The arguments come as title, message and start folder, and are kept so that each can be
    // checked after the call.
    source->setViews({[&](QString p, QString m, QString s) -> QCoro::Task<QStringList> {
                          prompt = p;
                          text = m;
                          start = s;
                          co_return chosen;
                      },
                      {}});
    EXPECT_EQ(QCoro::waitFor(source->chooseFolders()), chosen);
    EXPECT_EQ(prompt, QStringLiteral("Add Folder"));
    EXPECT_EQ(text, LocalFolderSource::chooserMessage);
    const QStringList pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    // A platform may name no pictures folder; the chooser then gets an empty start path.
    EXPECT_EQ(start, pictures.isEmpty() ? QString() : pictures.front());
}

TEST_F(LocalFolderSourceTest, WatchingASubfolderReportsItsNewAndRemovedPhotos)
{
    auto source = open();
    // The root has no photos of its own, so the counts below come from its subfolders.
    const QString rootPath = photoFolder(QStringLiteral("Trip"), 0);
    photoFolder(QStringLiteral("Trip/Day1"), 2);
    photoFolder(QStringLiteral("Trip/Day2"), 1);
    const auto root = source->addFolder(rootPath);

    std::vector<PhotoSourceChange> changes;
    source->startWatching(PhotoLibraryScope::folder(root.id, QStringLiteral("Day1"), QStringLiteral("Day1")),
                          [&](const PhotoSourceChange& change) { changes.push_back(change); });
    // The baseline is taken after startWatching has returned. Writing sooner could put the new
    // photo into the baseline, and it would then not be reported as inserted.
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return source->lastWatchedURIs().size() == 2; }));

    // Elsewhere in the root: a rescan, no change.
    m_folders.write(QStringLiteral("Trip/Day2/IMG_9000.JPG"), test::smallJpeg());
    m_folders.write(QStringLiteral("Trip/Day1/notes.txt"), "x");
    // Long enough for a rescan to come through; neither the photo in Day2 nor the text file in
    // Day1 is a change to the photos of Day1.
    pq::test::processEventsUntil([] { return false; }, 1500);
    EXPECT_TRUE(changes.empty());

    m_folders.write(QStringLiteral("Trip/Day1/IMG_9001.JPG"), test::smallJpeg());
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return !changes.empty(); }));
    // Waits on after the first report so that a second one for the same file would break the count
    // of one.
    pq::test::processEventsUntil([] { return false; }, 1000);
    ASSERT_EQ(changes.size(), 1u);
    ASSERT_EQ(changes[0].inserted.size(), 1u);
    // By the time the report is seen the baseline includes the new photo, so the next comparison
    // starts from there.
    EXPECT_TRUE(source->lastWatchedURIs().contains(changes[0].inserted[0]->uri()));
    EXPECT_TRUE(changes[0].removedURIs.empty());
    EXPECT_TRUE(changes[0].updated.empty());
    EXPECT_FALSE(changes[0].requiresFullReload);

    // A new photo deeper in the watched subfolder counts too.
    changes.clear();
    m_folders.write(QStringLiteral("Trip/Day1/Deeper/IMG_9002.JPG"), test::smallJpeg());
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return !changes.empty(); }));
    EXPECT_EQ(changes[0].inserted.size(), 1u);
    // The two first photos, IMG_9001 and IMG_9002 in Deeper.
    EXPECT_EQ(source->lastWatchedURIs().size(), 4u);

    changes.clear();
    QFile::remove(m_folders.path(QStringLiteral("Trip/Day1/IMG_9001.JPG")));
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return !changes.empty(); }));
    // A removal is told by URI, while an insertion carries the asset itself.
    ASSERT_EQ(changes[0].removedURIs.size(), 1u);
    EXPECT_TRUE(changes[0].inserted.empty());

    source->stopWatching();
    changes.clear();
    m_folders.write(QStringLiteral("Trip/Day1/IMG_9003.JPG"), test::smallJpeg());
    pq::test::processEventsUntil([] { return false; }, 1500);
    EXPECT_TRUE(changes.empty());
}

TEST_F(LocalFolderSourceTest, PendingWatchWorkOutlivesTheSourceHarmlessly)
{
    auto source = open();
    const auto root = source->addFolder(photoFolder(QStringLiteral("Trip"), 3));
    bool called = false;
    source->startWatching(PhotoLibraryScope::folder(root.id, QString(), root.displayName),
                          [&](const PhotoSourceChange&) { called = true; });
    // Written without waiting for the baseline, so work of the watch can still be pending when the
    // source is destroyed on the next line.
    m_folders.write(QStringLiteral("Trip/IMG_9000.JPG"), test::smallJpeg());
    source.reset();
    // Events posted before the destruction get their turn here; none of them may reach the
    // handler.
    pq::test::processEventsUntil([] { return false; }, 1500);
    EXPECT_FALSE(called);
}

TEST_F(LocalFolderSourceTest, ABaselineOfAnEarlierWatchIsNotKept)
{
    auto source = open();
    const auto trip = source->addFolder(photoFolder(QStringLiteral("Trip"), 3));
    const auto rome = source->addFolder(photoFolder(QStringLiteral("Rome"), 1));
    source->startWatching(PhotoLibraryScope::folder(trip.id, QString(), trip.displayName), [](const PhotoSourceChange&) {});
    // Replaces the watch on Trip at once, while its baseline may still be in the making.
    source->startWatching(PhotoLibraryScope::folder(rome.id, QString(), rome.displayName), [](const PhotoSourceChange&) {});
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return !source->lastWatchedURIs().empty(); }));
    // Time for a late baseline of Trip to arrive. If it were taken over, the size below would be
    // 3, not the 1 of Rome.
    pq::test::processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(source->lastWatchedURIs().size(), 1u);
    source->stopWatching();
    EXPECT_FALSE(source->isWatching());
    EXPECT_TRUE(source->lastWatchedURIs().empty());
}

TEST_F(LocalFolderSourceTest, WatchingTheRootsTellsOfEveryRootWhoseFilesChanged)
{
    auto source = open();
    const auto trip = source->addFolder(photoFolder(QStringLiteral("Trip"), 2));
    photoFolder(QStringLiteral("Trip/Day1"), 1);
    const auto rome = source->addFolder(photoFolder(QStringLiteral("Rome"), 1));
    std::vector<QString> told;
    std::vector<PhotoSourceChange> changes;
    source->watchRoots([&](const QString& rootId) { told.push_back(rootId); });
    source->startWatching(PhotoLibraryScope::folder(trip.id, QStringLiteral("Day1"), QStringLiteral("Day1")),
                          [&](const PhotoSourceChange& change) { changes.push_back(change); });
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return source->lastWatchedURIs().size() == 1; }));
    // Loads the outline of one root. The -1 for a root without an outline keeps it apart from a
    // root with 0 photos.
    const auto countOf = [&](const QString& rootId) {
        const std::optional<AlbumOutlineNode> node = QCoro::waitFor(source->loadRootOutline(rootId));
        return node ? node->estimatedCount : -1;
    };
    // Read once before the change, so the 2 expected later shows that an earlier tree was not
    // served again.
    ASSERT_EQ(countOf(rome.id), 1);

    // A root not shown: its count is read again from a new walk.
    m_folders.write(QStringLiteral("Rome/IMG_9000.JPG"), test::smallJpeg());
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told, std::vector<QString>{rome.id});
    EXPECT_EQ(countOf(rome.id), 2);
    EXPECT_TRUE(changes.empty());

    // The shown scope's own change goes to the scope alone.
    told.clear();
    m_folders.write(QStringLiteral("Trip/Day1/IMG_9001.JPG"), test::smallJpeg());
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return !changes.empty(); }));
    // The scope's report is in; the extra time is for a root call that should not follow.
    pq::test::processEventsUntil([] { return false; }, 1000);
    EXPECT_TRUE(told.empty());

    // The scope's watch ends, the root's stays; a removed root and the
    // end of the roots' watch tell nothing more.
    source->stopWatching();
    told.clear();
    m_folders.write(QStringLiteral("Trip/IMG_9003.JPG"), test::smallJpeg());
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told.front(), trip.id);
    // Two photos first in Trip, one in Day1, then IMG_9001 and IMG_9003.
    EXPECT_EQ(countOf(trip.id), 5);
    source->removeFolder(rome.id);
    source->stopWatchingRoots();
    told.clear();
    // Rome was removed as a root and Trip is no longer watched, so a write to each covers both
    // ways of ending the calls.
    m_folders.write(QStringLiteral("Rome/IMG_9004.JPG"), test::smallJpeg());
    m_folders.write(QStringLiteral("Trip/IMG_9005.JPG"), test::smallJpeg());
    pq::test::processEventsUntil([] { return false; }, 1500);
    EXPECT_TRUE(told.empty());
}

TEST_F(LocalFolderSourceTest, WatchingAnotherSourcesScopeChangesNothing)
{
    auto source = open();
    source->startWatching(PhotoLibraryScope::recents(), [](const PhotoSourceChange&) {});
    // The recents scope names no folder root, so startWatching leaves the source idle.
    EXPECT_FALSE(source->isWatching());
}

} // namespace
} // namespace pq::sources
