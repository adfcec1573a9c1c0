/*
 * Drives the library scope over real folders of small JPEGs: adding, refusing, selecting, removing
 * and watching roots. A model is built around a folder source whose walks are counted and can be
 * held on their worker, so a test can look at the sidebar while a walk is still waiting. Walk
 * results reach the outline and the loaded photos, while the fixture's event list shows which
 * loads and changes took place. Debounced changes run on a manual clock and must be advanced by
 * the test, but file system events arrive in real time and are waited for.
 */
#include "session/scope/libraryscope.h"

#include <atomic>
#include <stdexcept>

#include <QImage>
#include <QSignalSpy>

#include "platform/core/mainthread.h"
#include "sources/folders/folderenumerator.h"
#include "sources/folders/folderrootpolicyerror.h"
#include "sources/photos/albumoutlinelookup.h"
#include "session/scope/support/loadrecorder.h"

namespace pq::session {
namespace {

using photolibrary::AuthorizationStatus;
using pq::test::run;
using sources::FolderDeniedAlert;
using sources::FolderRootPolicyError;
using sources::PhotoLibraryScope;

// Test base that adds folder roots to the load fixture. Call folderModel first: the other helpers
// go through the model it makes. The walk counter and the hold flag belong to the fixture, so they
// carry over when a test builds a second model.
class FolderRoots : public scopetest::LoadFixture {
protected:
    // A folder of `count` small JPEGs under photos/.
    QString photoFolder(const QString& name, int count)
    {
        // The name may hold a subpath: "Rome/Day1" puts a folder inside the Rome root made
        // earlier.
        const QString path = dir(QStringLiteral("photos/") + name);
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::gray);
        // Numbers are padded to four digits, so three photos are IMG_0000 to IMG_0002. Tests that
        // delete IMG_0000 or add IMG_9000 rely on this: the first exists and the second never
        // collides.
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(image.save(path + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), "JPG"));
        return path;
    }

    // The folder source walks with this budget; roots named "Broken" fail
    // to walk.
    std::shared_ptr<LibraryScope> folderModel(int budget = sources::folderScanBudget)
    {
        auto store = std::make_shared<sources::FolderBookmarkStore>(
            dir(QStringLiteral("app")), sources::FolderBookmarkStoreServices{&*m_policy, nullptr});
        // The walker owns shared pointers to the counter and the flag instead of reaching through
        // the fixture, because it runs on a worker and may outlast the code that started it.
        auto cache = std::make_shared<sources::FolderScanCache>(
            budget, [walks = m_walks, held = m_walksHeld](const QString& rootPath, const QString& rootId, int& left) {
                // Blocks for as long as the flag is true. The count comes after the wait, so a
                // held walk is not counted yet, while a walk that then throws is.
                held->wait(true);
                ++*walks;
                if (rootPath.endsWith(QStringLiteral("Broken")))
                    throw std::runtime_error("unreadable");
                // The remaining budget is passed by reference, so the scan can draw it down for
                // the caller to see.
                return sources::scanFolderTree(rootPath, rootId, QString(), QFileInfo(rootPath).fileName(), left);
            });
        auto folders = std::make_shared<sources::LocalFolderSource>(
            store, pq::destinations::FolderRejectDestination::factory(*m_defaults), cache);
        auto photos = std::make_shared<sources::ApplePhotosSource>(m_library, sources::PhotoLibraryReader::Now{},
                                                                  pq::destinations::PhotosRejectDestination::factory(*m_defaults));
        auto model = makeModel(std::make_shared<sources::PhotoSourceCatalog>(photos, folders, *m_defaults));
        record(*model);
        return model;
    }

    // Reaches the source inside the current model. Adding a folder here skips the sidebar's add
    // flow: it raises no alert and chooses nothing, and the row appears with the next reload.
    sources::LocalFolderSource& folders() { return *m_model->catalog()->folders(); }

    // Finds the root's scope in the loaded outline, so the outline must have been reloaded since
    // the root was added. A missing root records a failure and falls back to Recents, which lets
    // the test end normally instead of dereferencing nothing.
    PhotoLibraryScope rootScope(const QString& rootId)
    {
        for (const auto& node : m_model->folderOutline())
            if (node.folderRootId == rootId)
                return *sources::albumOutlineNodeScope(node);
        ADD_FAILURE() << "no node for the root";
        return PhotoLibraryScope::recents();
    }

    void select(const PhotoLibraryScope& scope)
    {
        // A QCoro task begins running when it is called, so the selection is already under way
        // when its pause is passed; run then waits for the rest. Waiting first would leave the
        // pause on the manual clock with nobody to advance it.
        auto selecting = m_model->loader().selectScope(scope);
        passPause();
        run(std::move(selecting));
    }

    // Walks of folder roots so far.
    std::shared_ptr<std::atomic<int>> m_walks = std::make_shared<std::atomic<int>>(0);
    // While true, every walk waits (on its worker) before it begins.
    std::shared_ptr<std::atomic<bool>> m_walksHeld = std::make_shared<std::atomic<bool>>(false);
    void releaseWalks()
    {
        // The store has to come before the notification: a woken waiter checks the value again and
        // goes back to sleep if it is still true. Several walks can be waiting, so all are woken.
        m_walksHeld->store(false);
        m_walksHeld->notify_all();
    }
};

TEST_F(FolderRoots, TheFolderSelectedAtStartUpIsWalkedOnce)
{
    // The outline walks it, and the selection the start-up makes from that
    // outline loads what the walk found; selecting it again later walks it
    // anew.
    setPhotoAccess(AuthorizationStatus::denied);
    auto model = folderModel();
    const auto root = folders().addFolder(photoFolder(QStringLiteral("Trip"), 3));
    run(model->loadAlbums());
    ASSERT_EQ(model->selectedNodeID(), model->folderOutline().front().id);
    select(rootScope(root.id));
    EXPECT_EQ(model->assets().size(), 3u);
    EXPECT_EQ(m_walks->load(), 1);
    select(rootScope(root.id));
    EXPECT_EQ(model->assets().size(), 3u);
    EXPECT_EQ(m_walks->load(), 2);
}

TEST_F(FolderRoots, ARefusedFolderIsReportedAndNothingReloads)
{
    setPhotoAccess(AuthorizationStatus::authorized);
    auto model = folderModel();
    // The spy is connected before the add, so even a reload that starts and ends within it is
    // counted.
    QSignalSpy albums(model.get(), &LibraryScope::isLoadingAlbumsChanged);
    const auto alert = run(model->folderRoots().addFolder(dir(QStringLiteral("home"))));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, QStringLiteral("Home Folder Not Added"));
    // A refused folder leaves no bookmark behind, so it cannot turn up at the next reload.
    EXPECT_TRUE(folders().store().bookmarks().empty());
    EXPECT_EQ(albums.count(), 0) << "the sidebar is not reloaded";
    // The refusal travels back as the returned alert; the model's own error message is not used
    // for it.
    EXPECT_EQ(model->errorMessage(), std::nullopt);
}

TEST_F(FolderRoots, AnAddedFolderIsSelectedInTheSidebar)
{
    setPhotoAccess(AuthorizationStatus::denied);
    auto model = folderModel();
    // Without photo access and before any folder is added there is nothing to browse, which makes
    // the change after the add visible.
    EXPECT_FALSE(model->hasAnySource());
    const auto alert = run(model->folderRoots().addFolder(photoFolder(QStringLiteral("Trip"), 2)));
    EXPECT_EQ(alert, std::nullopt);
    ASSERT_EQ(model->folderOutline().size(), 1u);
    EXPECT_EQ(model->selectedNodeID(), model->folderOutline().front().id);
    EXPECT_TRUE(model->hasAnySource());

    // Through the folder source's add flow: no alert for an added folder.
    int alerts = 0;
    // Only the alert callback is given; it counts its calls so that a successful add can be shown
    // to stay silent.
    folders().setViews({{}, [&](QString, QString) -> QCoro::Task<> {
                            ++alerts;
                            co_return;
                        }});
    run(folders().addFolders({photoFolder(QStringLiteral("Second"), 1)}, model->folderRoots()));
    EXPECT_EQ(alerts, 0);
    EXPECT_EQ(model->folderOutline().size(), 2u);
}

// A root missing from the reloaded outline is "Folder Too Large" only when
// that reload refused it as such; any other reason is said as it is, and no
// pending message is lost.
TEST_F(FolderRoots, AnAddedRootIsShownAndChosenBeforeItsWalkEnds)
{
    setPhotoAccess(AuthorizationStatus::denied);
    auto model = folderModel();
    const QString trip = photoFolder(QStringLiteral("Trip"), 3);
    // Set before the add starts; otherwise the walk could finish before the sidebar is looked at.
    m_walksHeld->store(true);
    bool added = false;
    // The coroutine gets the model, path and flag as parameters, which are copied into its frame.
    // Captures would live in the temporary lambda, which is gone by the time the coroutine
    // resumes.
    platform::spawn(
        [](std::shared_ptr<LibraryScope> model, QString path, bool* done) -> QCoro::Task<> {
            co_await model->folderRoots().addFolder(path);
            *done = true;
        }(model, trip, &added),
        "test add");
    // Its row is there and chosen while the walk waits (the window loads
    // the chosen scope, and says so).
    ASSERT_TRUE(runUntil([&] {
        return model->folderOutline().size() == 1 && model->selectedNodeID() == model->folderOutline().front().id;
    }));
    EXPECT_EQ(model->folderOutline().front().title, QStringLiteral("Trip"));
    // The row is already there with no walk begun, so its title cannot come from the walk's
    // result.
    EXPECT_EQ(*m_walks, 0);
    EXPECT_FALSE(added);
    releaseWalks();
    ASSERT_TRUE(runUntil([&] { return added; }));
    ASSERT_EQ(model->folderOutline().size(), 1u);
    // The photo count is known only now that the walk has gone through the folder.
    EXPECT_EQ(model->folderOutline().front().estimatedCount, 3);
    EXPECT_EQ(model->selectedNodeID(), model->folderOutline().front().id);
}

// A source the user chooses while an added root's walk runs stays chosen
// when the walk ends.
TEST_F(FolderRoots, ASourceChosenWhileAnAddedRootIsWalkedStaysChosen)
{
    setPhotoAccess(AuthorizationStatus::denied);
    auto model = folderModel();
    // This first add runs to its end with walks free. With the hold already set, run would wait
    // for a walk that nothing releases.
    ASSERT_EQ(run(model->folderRoots().addFolder(photoFolder(QStringLiteral("Trip"), 3))), std::nullopt);
    const QString trip = model->selectedNodeID().value_or(QString());
    m_walksHeld->store(true);
    bool added = false;
    platform::spawn(
        [](std::shared_ptr<LibraryScope> model, QString path, bool* done) -> QCoro::Task<> {
            co_await model->folderRoots().addFolder(path);
            *done = true;
        }(model, photoFolder(QStringLiteral("Garden"), 2), &added),
        "test add");
    // Adding Garden chooses it by itself. Waiting for that step first makes the choice below the
    // later one; made earlier, it would be replaced by the add.
    ASSERT_TRUE(runUntil([&] { return model->folderOutline().size() == 2 && model->selectedNodeID() != trip; }));
    // Chosen while the walk is still held, so the end of the add meets a selection it did not
    // make.
    model->chooseNodeID(trip);
    releaseWalks();
    ASSERT_TRUE(runUntil([&] { return added; }));
    EXPECT_EQ(model->folderOutline().size(), 2u);
    EXPECT_EQ(model->selectedNodeID(), trip);
}

// Two folders added one after the other while the first one's walk still
// runs: the last one added stays chosen, and the first one's walk ending
// never takes the selection back, not even for a moment.
TEST_F(FolderRoots, TheLastFolderAddedStaysChosenWhenAnEarlierAddEnds)
{
    setPhotoAccess(AuthorizationStatus::denied);
    auto model = folderModel();
    m_walksHeld->store(true);
    int adds = 0;
    // Starts an add without waiting for it, so a second can begin while the first is held. Each
    // finished add raises the counter by one.
    auto add = [&](const QString& path) {
        platform::spawn(
            [](std::shared_ptr<LibraryScope> model, QString path, int* done) -> QCoro::Task<> {
                co_await model->folderRoots().addFolder(path);
                ++*done;
            }(model, path, &adds),
            "test add");
    };
    add(photoFolder(QStringLiteral("Trip"), 3));
    // The first root must be chosen before its id is read and before the second add begins, or the
    // order of the two would not be certain.
    ASSERT_TRUE(runUntil([&] { return model->folderOutline().size() == 1 && model->selectedNodeID(); }));
    const QString trip = *model->selectedNodeID();
    add(photoFolder(QStringLiteral("Garden"), 2));
    ASSERT_TRUE(runUntil([&] { return model->folderOutline().size() == 2 && model->selectedNodeID() != trip; }));
    const QString garden = model->selectedNodeID().value_or(QString());
    std::vector<QString> selections;
    // Connected once Garden is chosen, so Trip's own earlier selection is not recorded. From here
    // on, even a brief return to Trip lands in the list, which the final selection alone would not
    // show.
    QObject::connect(model.get(), &LibraryScope::selectedNodeIDChanged, model.get(),
                     [&] { selections.push_back(model->selectedNodeID().value_or(QString())); });
    releaseWalks();
    // Both adds have to end, since it is the end of the first that could move the selection.
    ASSERT_TRUE(runUntil([&] { return adds == 2; }));
    EXPECT_EQ(model->selectedNodeID(), garden);
    for (const QString& selection : selections)
        EXPECT_NE(selection.toStdString(), trip.toStdString()) << "the first folder's add took the selection back";
}

TEST_F(FolderRoots, AMissingRootIsReportedForWhatHappenedToIt)
{
    setPhotoAccess(AuthorizationStatus::authorized);
    // With a budget of three, the folders of five and six photos are too large, while the
    // one-photo Broken folder fits and fails for its own reason.
    auto model = folderModel(3);
    const QString selectedBefore = QStringLiteral("chosen-before");
    // No node has this id, so any add that changes the selection, even to a fallback, is noticed.
    model->setSelectedNodeID(selectedBefore);

    const auto large = run(model->folderRoots().addFolder(photoFolder(QStringLiteral("Large"), 5)));
    ASSERT_TRUE(large);
    EXPECT_EQ(*large, FolderDeniedAlert::make(QStringLiteral("Large"), FolderRootPolicyError::tooLarge));
    EXPECT_EQ(folders().lastScanPolicyMessage(), std::nullopt) << "the alert said it";
    EXPECT_EQ(model->selectedNodeID(), selectedBefore);

    // A refusal from another reload waits for the window; a root that
    // fails to walk is not called too large, and that message stays.
    folders().addFolder(photoFolder(QStringLiteral("Huge"), 6));
    // Nobody asked for this root through the sidebar, so the refusal has no alert to go into and
    // is kept as the source's pending message.
    run(model->loadAlbums());
    ASSERT_EQ(folders().lastScanPolicyMessage(), sources::message(FolderRootPolicyError::tooLarge));
    const auto broken = run(model->folderRoots().addFolder(photoFolder(QStringLiteral("Broken"), 1)));
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->title, QStringLiteral("Folder Not Added"));
    EXPECT_TRUE(broken->message.contains(LibraryFolderRoots::folderUnreadableReason));
    // The failed add must neither clear the older message nor put its own in its place.
    EXPECT_EQ(folders().lastScanPolicyMessage(), sources::message(FolderRootPolicyError::tooLarge));
    EXPECT_EQ(model->selectedNodeID(), selectedBefore);
}

// With photo access the selection falls back to Recents, without it to the remaining root. Both
// cases run in one test body, so each renews the library at its start and tears the fixture down
// at its end.
TEST_F(FolderRoots, RemovingTheSelectedRootFallsBack)
{
    struct Case {
        const char* name;
        AuthorizationStatus access;
        bool expectRecents;
    };
    const Case cases[] = {
        {"photo access: Recents", AuthorizationStatus::authorized, true},
        {"no photo access: the other root", AuthorizationStatus::denied, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_source = scopetest::scriptedLibrary();
        setPhotoAccess(c.access);
        auto model = folderModel();
        // The first five letters of the case name keep the folders apart, giving "photoA" and
        // "photoB", then "no phA" and "no phB". The roots hold two and three photos, so the loaded
        // count tells which one is shown.
        const auto first = folders().addFolder(photoFolder(QString::fromLatin1(c.name).left(5) + QStringLiteral("A"), 2));
        const auto second = folders().addFolder(photoFolder(QString::fromLatin1(c.name).left(5) + QStringLiteral("B"), 3));
        run(model->refreshSources());
        select(rootScope(first.id));
        ASSERT_EQ(model->assets().size(), 2u);

        auto removing = model->folderRoots().removeFolder(first.id);
        run(std::move(removing));
        if (c.expectRecents) {
            EXPECT_EQ(model->selectedScope(), PhotoLibraryScope::recents());
            EXPECT_TRUE(model->assets().empty()) << "an empty library";
        } else {
            EXPECT_EQ(model->selectedScope().rootId(), second.id);
            EXPECT_EQ(model->assets().size(), 3u);
        }
        // The fallback load has to be over when the removal returns; callers need not wait for it
        // separately.
        EXPECT_FALSE(model->loader().isLoadingAssets());
        EXPECT_FALSE(folders().store().bookmark(first.id));
        for (const auto& bookmark : folders().store().bookmarks())
            folders().removeFolder(bookmark.id);
        // The local pointer would otherwise keep the model alive through the teardown of the
        // fixture it was built on.
        model.reset();
        TearDown();
    }
}

TEST_F(FolderRoots, RemovingAnotherRootReloadsTheSelectedOne)
{
    setPhotoAccess(AuthorizationStatus::denied);
    auto model = folderModel();
    const auto first = folders().addFolder(photoFolder(QStringLiteral("A"), 2));
    const auto second = folders().addFolder(photoFolder(QStringLiteral("B"), 1));
    run(model->refreshSources());
    select(rootScope(first.id));
    const auto scope = model->selectedScope();
    // Cleared after the first load, so the front entry is the first thing the removal causes.
    m_events.clear();
    run(model->folderRoots().removeFolder(second.id));
    EXPECT_EQ(model->selectedScope(), scope);
    // Root A has two photos and they come in one final batch. The scope stays equal, so comparing
    // scopes alone would not reveal this reload.
    EXPECT_EQ(m_events.front(), "batch 2 final") << "the selected scope loads again";
    EXPECT_EQ(model->folderOutline().size(), 1u);
}

TEST_F(FolderRoots, RemovingTheLastRootWithoutAccessEmptiesTheBrowser)
{
    setPhotoAccess(AuthorizationStatus::denied);
    auto model = folderModel();
    const auto only = folders().addFolder(photoFolder(QStringLiteral("Only"), 2));
    run(model->refreshSources());
    select(rootScope(only.id));
    ASSERT_EQ(model->assets().size(), 2u);
    run(model->folderRoots().removeFolder(only.id));
    // Recents is the resting value of the selection here, not a sign of photo access: the next
    // line shows there is no source behind it.
    EXPECT_EQ(model->selectedScope(), PhotoLibraryScope::recents());
    EXPECT_FALSE(model->hasAnySource());
    EXPECT_TRUE(model->assets().empty());
    // The tree, the shown groups and the scan order are derived from the photos and must go with
    // them, or the browser would keep offering a folder that was removed.
    EXPECT_FALSE(model->scopeTree());
    EXPECT_TRUE(model->regrouping().rootBrowserGroups().empty());
    EXPECT_TRUE(model->pelloquintSession()->workOrder().empty());

    // Selecting a scope with no source left ends in the empty state, not in
    // a load that never finishes.
    select(PhotoLibraryScope::allPhotos());
    EXPECT_FALSE(model->loader().isLoadingAssets());
    EXPECT_FALSE(model->loader().isBuildingScopeTree());
}

// A folder scope over real files: loaded, watched, and a new file in it
// arrives as one change 0.4 s after the file system said so.
TEST_F(FolderRoots, AWatchedFolderAddsItsNewPhotosInPlace)
{
    setPhotoAccess(AuthorizationStatus::denied);
    auto model = folderModel();
    const QString path = photoFolder(QStringLiteral("Watched"), 3);
    const auto root = folders().addFolder(path);
    run(model->refreshSources());
    select(rootScope(root.id));
    ASSERT_EQ(model->assets().size(), 3u);
    ASSERT_TRUE(folders().isWatching());
    // Wait until the watcher knows the three starting photos; the edits below are meant to be seen
    // as changes against that list.
    ASSERT_TRUE(runUntil([&] { return folders().lastWatchedURIs().size() == 3; }));
    m_events.clear();

    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(image.save(path + QStringLiteral("/IMG_9000.JPG"), "JPG"));
    ASSERT_TRUE(QFile::remove(path + QStringLiteral("/IMG_0000.JPG")));
    ASSERT_TRUE(runUntil([&] { return !model->sourceChanges().pendingSourceChange().isEmpty() && model->sourceChanges().hasSourceChangeTask(); }));
    // Let the file system's events settle into the pending change.
    ASSERT_TRUE(runUntil([&] {
        const auto& pending = model->sourceChanges().pendingSourceChange();
        return pending.inserted.size() == 1 && pending.removedURIs.size() == 1;
    }));
    settle();
    // Only this step ends the debounce. Advancing before both edits were pending could apply them
    // as two changes.
    m_clock.advance(SourceChangeWatcher::sourceChangeDebounce);
    ASSERT_TRUE(runUntil([&] {
        // One insertion and one removal must be applied together, and the applying must be over
        // before the photos are counted.
        return std::find(m_events.begin(), m_events.end(), "applied +1 -1 ~0") != m_events.end()
            && !model->sourceChanges().isApplyingSourceChange();
    }));
    // Three photos plus one minus one is three again, so the count by itself proves little; the
    // recorded change above is what shows the update.
    EXPECT_EQ(model->assets().size(), 3u);
}

// Roots not shown follow their files too: a photo added to one and another
// taken from a subfolder of a second count in their rows, with no load of
// the scope shown and no click on them. The rows of the shown root move
// with its list.
TEST_F(FolderRoots, TheRowsOfRootsNotShownFollowTheirFiles)
{
    setPhotoAccess(AuthorizationStatus::denied);
    auto model = folderModel();
    const auto shown = folders().addFolder(photoFolder(QStringLiteral("Shown"), 2));
    const QString garden = photoFolder(QStringLiteral("Garden"), 2);
    const QString rome = photoFolder(QStringLiteral("Rome"), 1);
    // Made before the outline is loaded, so Day1 has a row of its own under Rome, with an id of
    // the root's id followed by "/Day1".
    photoFolder(QStringLiteral("Rome/Day1"), 2);
    const auto gardenRoot = folders().addFolder(garden);
    const auto romeRoot = folders().addFolder(rome);
    run(model->refreshSources());
    select(rootScope(shown.id));
    ASSERT_TRUE(folders().isWatchingRoots());
    // A missing row gives -1, which matches none of the expected counts, so it reads as a plain
    // mismatch.
    const auto countOf = [&](const QString& id) {
        const sources::AlbumOutlineNode* node = sources::findAlbumOutlineNode(id, model->folderOutline());
        return node ? node->estimatedCount : -1;
    };
    ASSERT_EQ(countOf(gardenRoot.id), 2);
    ASSERT_EQ(countOf(romeRoot.id + QStringLiteral("/Day1")), 2);
    m_events.clear();

    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(image.save(garden + QStringLiteral("/IMG_9000.JPG"), "JPG"));
    ASSERT_TRUE(QFile::remove(rome + QStringLiteral("/Day1/IMG_0000.JPG")));
    // Garden goes from two to three. Rome's row includes its subfolder: one photo of its own and
    // two in Day1 make three, and deleting one from Day1 leaves two for Rome and one for Day1.
    EXPECT_TRUE(runUntil([&] {
        return countOf(gardenRoot.id) == 3 && countOf(romeRoot.id) == 2 && countOf(romeRoot.id + QStringLiteral("/Day1")) == 1;
    })) << "Garden " << countOf(gardenRoot.id) << ", Rome " << countOf(romeRoot.id);
    EXPECT_EQ(model->selectedScope(), rootScope(shown.id));
    EXPECT_EQ(model->assets().size(), 2u);
    // Changes to the rows may record other events; only a batch means that photos of the shown
    // scope were loaded again.
    for (const std::string& event : m_events)
        EXPECT_FALSE(event.starts_with("batch")) << "the scope shown loaded again: " << event;

    // Closed, the scope watches no root.
    model->close();
    EXPECT_FALSE(folders().isWatchingRoots());
}

} // namespace
} // namespace pq::session
