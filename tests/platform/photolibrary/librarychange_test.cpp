/*
 * Checks what an observer of the photo library is told when assets or albums change, through edits
 * made here and through one made by a separate process. The fixture opens a new library with three
 * dated assets. A test typically takes a fetch or notes an identifier, edits with an observer
 * registered, then asks the delivered change what became of it. Tests within the process push
 * delivery along with checkForChanges(), while the cross-process one waits for the observation
 * thread through a mutex-guarded inbox.
 */
#include "platform/photolibrary/librarychange.h"

#include <condition_variable>
#include <mutex>

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include "platform/imageio/support/testimages.h"
#include "platform/photolibrary/photolibrary.h"

namespace pq::photolibrary {
namespace {

using imageio::test::TempDir;

// A fixed moment in seconds since 1970, so the order by date does not depend on when the test
// runs.
constexpr double kBase = 1'700'000'000;

std::vector<std::string> idsOf(const std::vector<LibraryAsset>& assets)
{
    std::vector<std::string> ids;
    for (const auto& a : assets)
        ids.push_back(a.localIdentifier);
    return ids;
}

// Collects the changes the observation thread delivers.
class ChangeInbox {
public:
    // Runs on the delivering thread while the test may be inside waitFor(), so the list is touched
    // only under the mutex.
    void take(const LibraryChange& change)
    {
        std::lock_guard lock(m_mutex);
        m_changes.push_back(change);
        m_arrived.notify_all();
    }

    // Waits (generously) until a delivered change satisfies the test.
    template <class Test>
    bool waitFor(Test test)
    {
        std::unique_lock lock(m_mutex);
        // The condition is tried before sleeping and again after a wake-up, so a change that
        // arrived before this call still counts. It runs with the mutex held, so `test` must not
        // call back into the inbox. Ten seconds without a match give false.
        return m_arrived.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const auto& change : m_changes) {
                if (test(change))
                    return true;
            }
            return false;
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<LibraryChange> m_changes;
};

class LibraryChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_library = PhotoLibrary::open(m_dir / "Library");
        m_library->setAuthorizationStatus(AuthorizationStatus::authorized);
        std::vector<AssetDraft> drafts(3);
        // m_ids[0] gets kBase and m_ids[2] gets kBase + 2, so a newest-first fetch lists m_ids[2],
        // m_ids[1], m_ids[0].
        for (std::size_t i = 0; i < drafts.size(); ++i)
            drafts[i].creationDate = kBase + double(i);
        m_ids = m_library->addAssets(drafts); // oldest first
    }

    // Registers an observer and returns the last change seen after `act`
    // (the observation thread may have split it; details compare against
    // the library as it is now, so the last one tells all).
    std::optional<LibraryChange> changeAfter(const std::function<void()>& act)
    {
        std::optional<LibraryChange> seen;
        const auto id = m_library->registerObserver([&](const LibraryChange& change) { seen = change; });
        act();
        // Looks for changes right away, while the observer is still registered. The observer
        // writes to the local `seen`, so it is unregistered before the return; an empty result
        // means that it was never called.
        m_library->checkForChanges();
        m_library->unregisterObserver(id);
        return seen;
    }

    // Declared before m_library and so destroyed after it: the fixture lets go of the library
    // before the folder is removed.
    TempDir m_dir;
    std::shared_ptr<PhotoLibrary> m_library;
    std::vector<std::string> m_ids;
};

TEST_F(LibraryChangeTest, FetchDetailsListInsertedRemovedAndChangedAssets)
{
    // The "before" side of the comparison, so it has to be taken ahead of the edits.
    const auto before = m_library->fetchAssets();
    std::string added;
    const auto change = changeAfter([&] {
        AssetDraft draft;
        draft.creationDate = kBase + 10;
        added = m_library->addAssets({draft}).front();
        m_library->performChanges([&](ChangeRequest& r) {
            r.deleteAssets({m_ids[0]});
            r.setFavorite(m_ids[1], true);
        });
    });
    ASSERT_TRUE(change);
    const auto details = change->changeDetails(before);
    ASSERT_TRUE(details);
    EXPECT_TRUE(details->hasIncrementalChanges);
    EXPECT_EQ(idsOf(details->insertedObjects), std::vector<std::string>{added});
    EXPECT_EQ(idsOf(details->removedObjects), std::vector<std::string>{m_ids[0]});
    EXPECT_EQ(idsOf(details->changedObjects), std::vector<std::string>{m_ids[1]});
    EXPECT_TRUE(details->changedObjects[0].isFavorite);
    // Newest first: the new asset at kBase + 10, then the untouched m_ids[2], then the favourite
    // m_ids[1]; the deleted m_ids[0] is gone.
    EXPECT_EQ(details->fetchResultAfterChanges.localIdentifiers(),
              (std::vector<std::string>{added, m_ids[2], m_ids[1]}));
}

TEST_F(LibraryChangeTest, AFetchTheChangeDidNotTouchGetsNoDetails)
{
    std::string album;
    m_library->performChanges([&](ChangeRequest& r) {
        album = r.createAlbum("Quiet");
        r.addAssets(album, {m_ids[0]});
    });
    // Holds only m_ids[0], whereas the edit below touches m_ids[2].
    const auto quiet = m_library->fetchAssets(album, {});
    const auto change = changeAfter([&] { m_library->performChanges([&](ChangeRequest& r) { r.setFavorite(m_ids[2], true); }); });
    ASSERT_TRUE(change);
    EXPECT_FALSE(change->changeDetails(quiet));
    // The same change does give details for a fetch that contains m_ids[2], so the empty answer
    // above comes from the fetch and not from the change.
    EXPECT_TRUE(change->changeDetails(m_library->fetchAssets()));
}

TEST_F(LibraryChangeTest, AssetDetailsTellContentEditsFromFlagsAndDeletions)
{
    const auto change = changeAfter([&] {
        m_library->performChanges([&](ChangeRequest& r) {
            r.editContent(m_ids[0]);
            r.setFavorite(m_ids[1], true);
            // Deleting moves the asset to the trash, yet its details report it as deleted and
            // carry no object.
            r.deleteAssets({m_ids[2]});
        });
    });
    ASSERT_TRUE(change);
    const auto edited = change->changeDetails(m_ids[0]);
    ASSERT_TRUE(edited);
    EXPECT_TRUE(edited->assetContentWasChanged);
    EXPECT_FALSE(edited->objectWasDeleted);
    ASSERT_TRUE(edited->objectAfterChanges);
    // One content edit brings the version to 2.
    EXPECT_EQ(edited->objectAfterChanges->contentVersion, 2);

    const auto favorite = change->changeDetails(m_ids[1]);
    ASSERT_TRUE(favorite);
    EXPECT_FALSE(favorite->assetContentWasChanged);
    EXPECT_FALSE(favorite->objectWasDeleted);

    const auto deleted = change->changeDetails(m_ids[2]);
    ASSERT_TRUE(deleted);
    EXPECT_TRUE(deleted->objectWasDeleted);
    EXPECT_FALSE(deleted->objectAfterChanges);

    // An identifier the library does not hold gives no details at all, unlike a deleted asset.
    EXPECT_FALSE(change->changeDetails(std::string("untouched/L0/001")));
}

TEST_F(LibraryChangeTest, AnUnregisteredObserverHearsNothingMore)
{
    int calls = 0;
    const auto id = m_library->registerObserver([&](const LibraryChange&) { ++calls; });
    m_library->unregisterObserver(id);
    m_library->performChanges([&](ChangeRequest& r) { r.setFavorite(m_ids[0], true); });
    // Forces a check, so a zero count cannot merely mean that delivery had not happened yet.
    m_library->checkForChanges();
    EXPECT_EQ(calls, 0);
}

#ifdef PQ_CLI_PATH
TEST_F(LibraryChangeTest, AnotherProcessesAlbumAddReachesTheObserverIncrementally)
{
    std::string album;
    m_library->performChanges([&](ChangeRequest& r) { album = r.createAlbum("Shared"); });
    const auto watched = m_library->fetchAssets(album, {});
    // Starting from an empty album makes the other process's asset the only possible insertion.
    ASSERT_TRUE(watched.isEmpty());

    ChangeInbox inbox;
    // Registered before the other process starts, so that its edit falls within the observed time.
    const auto observer = m_library->registerObserver([&](const LibraryChange& change) { inbox.take(change); });

    QProcess cli;
    cli.start(QStringLiteral(PQ_CLI_PATH),
              {QStringLiteral("library"), QStringLiteral("--library"), QString::fromStdString(m_library->folder().string()),
               QStringLiteral("add"), QString::fromStdString(album), QString::fromStdString(m_ids[1])});
    ASSERT_TRUE(cli.waitForFinished(30000));
    // Tells a failed command, with its error output, apart from a notification that never came.
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    // No checkForChanges() here: the change has to arrive by itself. The result is kept rather
    // than asserted, so the observer is unregistered also after a timeout.
    const bool seen = inbox.waitFor([&](const LibraryChange& change) {
        const auto details = change.changeDetails(watched);
        return details && details->hasIncrementalChanges && idsOf(details->insertedObjects) == std::vector<std::string>{m_ids[1]};
    });
    m_library->unregisterObserver(observer);
    EXPECT_TRUE(seen);
}
#endif

} // namespace
} // namespace pq::photolibrary
