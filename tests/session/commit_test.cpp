// The commit of staged rejects through fake reject destinations: refusals,
// results and summaries, a failing source next to a succeeding one, and the
// pruning of committed photos from the groups and the cache.
#include <stdexcept>

#include <QPromise>
#include <QTemporaryDir>
#include <qcoro/qcorofuture.h>

#include "decisions/reviewdecisionstore.h"
#include "session/commit.h"
#include "session/dedupcachefront.h"
#include "session/photolibrarystats.h"
#include "platform/core/mainthread.h"
#include "session/support/browsergroups.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/partialcommiterror.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "sources/contracts/sourceids.h"
#include "stats/store/cleanupstatsstore.h"
#include "stats/store/deletedpersonstatsstore.h"
#include "support/folderphoto.h"
#include "support/scriptedsource.h"

namespace pq::session::test {
namespace {

using destinations::PhotosCommitDisposition;
using destinations::PhotosCommitResult;
using pq::test::ScriptedSource;

using pq::test::ScriptedDestination;

// A destination of `id` that says it deleted what it was given.
std::shared_ptr<ScriptedDestination> deletingDestination(const QString& id)
{
    auto made = std::make_shared<ScriptedDestination>(id, id);
    // A destination that is not configured gets the whole commit refused, so the usual case has to
    // say that it is.
    made->configured = true;
    made->disposition = PhotosCommitDisposition::deleted();
    return made;
}

// The name is what a commit error shows before the message, as in "Folders: Could not move
// f2.jpg."
std::shared_ptr<ScriptedSource> namedSource(const QString& id, const QString& name, std::shared_ptr<ScriptedDestination> rejects)
{
    auto made = std::make_shared<ScriptedSource>(id, std::move(rejects));
    made->name = name;
    return made;
}

// A sharing service that confirms no uploaded events and knows no community summary, so the
// statistics store can be built without a network.
class NoSharing : public stats::CleanupSharingService {
public:
    QCoro::Task<std::vector<std::string>> uploadPendingEvents(stats::CleanupStatsEnvelope) override { co_return {}; }
    QCoro::Task<std::optional<stats::CleanupCommunitySummary>> fetchCommunitySummary() override
    {
        co_return std::nullopt;
    }
};

sources::DedupAssetRef folderPhoto(const std::string& name, double seconds)
{
    return pq::test::FolderPhoto{.name = QString::fromStdString(name), .captured = kit::Date{seconds}}.make();
}

// Commits through two scripted sources, one for the library and one for folders. The destinations
// belong to the fixture and not to a session, so their recorded calls and settings carry over when
// a test makes a second session.
class Commit : public ScanFixture {
protected:
    // Without a catalog the session gets a null pointer; without folders the catalog knows the
    // library's source alone. These are the two ways to reach the refusals that depend on the
    // sources.
    std::shared_ptr<PelloquintSession> makeCommitSession(bool withCatalog = true, bool withFolders = true)
    {
        // Each session gets an id of its own, "commit.test.1", then "commit.test.2", so decisions
        // and caches kept under one id do not reach the next session.
        static int counter = 0;
        m_sourceId = "commit.test." + std::to_string(++counter);
        auto catalog = withCatalog ? std::make_shared<sources::PhotoSourceCatalog>(
                                         withFolders ? std::vector<std::shared_ptr<sources::PhotoSource>>{m_photos, m_folders}
                                                     : std::vector<std::shared_ptr<sources::PhotoSource>>{m_photos})
                                   : nullptr;
        SessionEnvironment environment = ScanFixture::environment();
        // The session writes to the fixture's own statistics store, where the tests count the
        // events.
        environment.statistics.cleanup = &m_stats;
        environment.statistics.recordRemovedPeople = removedPeopleRecorder(m_persons);
        m_session = PelloquintSession::make(QString::fromStdString(m_sourceId), catalog, environment);
        m_session->setImageSource(imageSource());
        return m_session;
    }

    // The given photos (the rail's), or without any every staged reject.
    std::optional<PhotosCommitResult> commit(std::optional<sources::DedupAssetList> assets = std::nullopt)
    {
        // An empty list is not the same as no list: commit({}) asks for a rail with nothing in it,
        // commit() for every staged reject.
        return finish(assets ? m_session->commits().commitRejects(*assets) : m_session->commits().commitAllStagedRejects());
    }

    std::optional<PhotosCommitResult> finish(QCoro::Task<std::optional<PhotosCommitResult>> task)
    {
        // The outer optional says whether the task has ended, the inner one whether the commit
        // gave a result. A refusal is thus an outer value holding nothing.
        std::optional<std::optional<PhotosCommitResult>> outcome;
        // The lambda captures nothing and takes the task and the address as parameters, which are
        // kept in the coroutine's frame. Captures would be lost with the temporary lambda at the
        // end of this statement.
        platform::spawn([](QCoro::Task<std::optional<PhotosCommitResult>> task,
                           std::optional<std::optional<PhotosCommitResult>>* outcome) -> QCoro::Task<> {
            *outcome = co_await std::move(task);
        }(std::move(task), &outcome), "test commit");
        EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }));
        return outcome ? *outcome : std::nullopt;
    }

    std::vector<std::string> pendingURIs() const
    {
        std::vector<std::string> uris;
        for (const auto& asset : m_session->decisions().store()->pendingRejectedAssets())
            uris.push_back(asset->uri());
        // Sorted so that the expectations need not follow the order of staging; file URIs come
        // before names such as "l2".
        std::sort(uris.begin(), uris.end());
        return uris;
    }

    // Members are initialized in the order they are declared: the directory and the sharing
    // service come before the stores that take them, and the destinations before their sources.
    QTemporaryDir m_dir;
    NoSharing m_sharing;
    stats::CleanupStatsStore m_stats{m_dir.filePath(QStringLiteral("cleanup-stats.json")), nullptr, m_sharing, m_clock};
    stats::DeletedPersonStatsStore m_persons{m_dir.path(), [] { return std::vector<stats::FaceAlbum>{}; }, m_clock};
    std::shared_ptr<ScriptedDestination> m_photosRejects = deletingDestination(QString(sources::photosSourceId));
    std::shared_ptr<ScriptedDestination> m_foldersRejects = deletingDestination(QString(sources::foldersSourceId));
    std::shared_ptr<ScriptedSource> m_photos = namedSource(QString(sources::photosSourceId), QStringLiteral("Photos"), m_photosRejects);
    std::shared_ptr<ScriptedSource> m_folders = namedSource(QString(sources::foldersSourceId), QStringLiteral("Folders"), m_foldersRejects);
};

// A refusal explains itself in commitError and changes nothing else. The last case is different:
// there the run really starts, and ends with nothing done.
TEST_F(Commit, RefusalsLeaveCommittingAndTheLastCommitAlone)
{
    makeCommitSession();
    EXPECT_FALSE(commit(sources::DedupAssetList{}));
    EXPECT_EQ(m_session->commits().commitError(), QStringLiteral("Mark photos Remove in a stack before emptying Rejected."));
    // With nothing staged, asking for every reject ends with the same message as an empty rail.
    EXPECT_FALSE(commit());
    EXPECT_EQ(m_session->commits().commitError(), QStringLiteral("Mark photos Remove in a stack before emptying Rejected."));

    // One unconfigured destination holds back the whole commit. The library's destination is
    // ready, yet it gets no call, so the photos are not split between moved and waiting.
    m_foldersRejects->configured = false;
    EXPECT_FALSE(commit(sources::DedupAssetList{photo("a", 1), folderPhoto("b.jpg", 2)}));
    EXPECT_EQ(m_session->commits().commitError(), QStringLiteral("Choose where rejected photos should go first."));
    EXPECT_TRUE(m_photosRejects->calls.empty());
    EXPECT_FALSE(m_session->commits().isCommitting());
    EXPECT_FALSE(m_session->commits().lastCommit());

    makeCommitSession(false);
    EXPECT_FALSE(commit(sources::DedupAssetList{photo("a", 1)}));
    EXPECT_EQ(m_session->commits().commitError(), QStringLiteral("Photo sources are not ready."));

    // Photos of no known source: the run starts and ends with nothing done.
    makeCommitSession(true, false);
    // Collects the state at each signal. True then false shows one complete run, which reading the
    // flag after the commit could not show.
    std::vector<bool> committing;
    QObject::connect(&m_session->commits(), &CommitCoordinator::isCommittingChanged, m_session.get(),
                     [&] { committing.push_back(m_session->commits().isCommitting()); });
    EXPECT_FALSE(commit(sources::DedupAssetList{folderPhoto("c.jpg", 3)}));
    EXPECT_EQ(m_session->commits().commitError(), QStringLiteral("This photo source cannot commit rejects yet."));
    EXPECT_EQ(committing, (std::vector<bool>{true, false}));
}

TEST_F(Commit, TwoSourcesCombineInIdOrderAndRecordOneEventPerKind)
{
    makeCommitSession();
    auto* store = m_session->decisions().store();
    // Staged in mixed order, so that the grouping by source shows in the result: "apple.photos"
    // sorts before "local.folders", and the library's three photos come first.
    sources::DedupAssetList staged = {folderPhoto("f1.jpg", 10), photo("l1", 11), folderPhoto("f2.jpg", 12),
                                      photo("l2", 13), photo("l3", 14)};
    for (const auto& asset : staged)
        store->reject(asset);
    m_foldersRejects->disposition = PhotosCommitDisposition::trashed();

    const auto result = commit();
    ASSERT_TRUE(result);
    // The combined result counts 3 from the library and 2 from the folders. It carries the
    // library's deleted(), while the folders' trashed() appears only in the second line.
    EXPECT_EQ(result->count(), 5);
    EXPECT_EQ(result->disposition, PhotosCommitDisposition::deleted());
    EXPECT_EQ(result->partSummaries,
              QStringList({QStringLiteral("3 moved to Recently Deleted"), QStringLiteral("2 moved to Trash")}));
    EXPECT_EQ(result->assetURIs.front().substr(0, 1), "l");
    EXPECT_EQ(m_session->commits().lastCommit(), result);
    EXPECT_FALSE(m_session->commits().commitError());
    EXPECT_FALSE(m_session->commits().isCommitting());
    // One event for the deleted photos and one for the trashed ones, not five for five photos.
    EXPECT_EQ(m_stats.envelope().events.size(), 2u);
    EXPECT_TRUE(pendingURIs().empty());

    // One source into an album: its own result with one line.
    makeCommitSession();
    // The destinations outlast the session, so the call from the first half is dropped.
    m_photosRejects->calls.clear();
    m_photosRejects->disposition = PhotosCommitDisposition::album(QStringLiteral("Keep"), QStringLiteral("A1"));
    // The twelve photos k0 to k11 are handed over directly, without being staged first.
    sources::DedupAssetList twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(photo("k" + std::to_string(i), 100 + i));
    const auto album = commit(twelve);
    ASSERT_TRUE(album);
    EXPECT_EQ(album->partSummaries, QStringList{QStringLiteral("12 added to Keep")});
}

// One source's failure makes the whole commit give no result, although the other source has
// finished. What did move is settled at once, and only the remainder is left for a retry.
TEST_F(Commit, AFailingSourceStillFinishesTheOthersAndNothingMovesTwice)
{
    makeCommitSession();
    auto* store = m_session->decisions().store();
    const sources::DedupAssetList staged = {photo("l1", 1), photo("l2", 2), folderPhoto("f1.jpg", 3)};
    for (const auto& asset : staged)
        store->reject(asset);
    m_foldersRejects->failure = "The folder is not writable.";

    EXPECT_FALSE(commit());
    ASSERT_TRUE(m_session->commits().commitError());
    EXPECT_TRUE(m_session->commits().commitError()->contains(QStringLiteral("Folders")));
    EXPECT_TRUE(m_session->commits().commitError()->contains(QStringLiteral("The folder is not writable.")));
    EXPECT_FALSE(m_session->commits().isCommitting());
    // The last commit stays empty after a partial success; the error is what the user gets to see.
    EXPECT_FALSE(m_session->commits().lastCommit());
    // The library's photos went and are recorded; the folder photo stays staged.
    EXPECT_EQ(pendingURIs(), std::vector<std::string>{"file:///photos/f1.jpg"});
    // The one event is the library's; the failed source adds none.
    ASSERT_EQ(m_stats.envelope().events.size(), 1u);

    m_foldersRejects->failure.reset();
    const auto retry = commit();
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->assetURIs, std::vector<std::string>{"file:///photos/f1.jpg"});
    // Still one call after both commits. The retry did not hand the library's photos over again,
    // since they had left the queue.
    EXPECT_EQ(m_photosRejects->calls.size(), 1u);
    EXPECT_TRUE(pendingURIs().empty());

    // A photo listed twice is handed over once.
    const auto twice = groupRejectsBySource({staged[0], staged[0], staged[2]});
    EXPECT_EQ(twice.at("apple.photos").size(), 1u);
    EXPECT_EQ(twice.at("local.folders").size(), 1u);
}

// A destination that stops part way reports the photos it already moved:
// they are recorded and forgotten like any committed photo, and a retry
// hands over only the rest.
TEST_F(Commit, PhotosMovedBeforeAFailureCountAsCommitted)
{
    makeCommitSession();
    auto* store = m_session->decisions().store();
    const sources::DedupAssetList staged = {folderPhoto("f1.jpg", 1), folderPhoto("f2.jpg", 2)};
    for (const auto& asset : staged)
        store->reject(asset);
    m_foldersRejects->disposition = PhotosCommitDisposition::trashed();
    m_foldersRejects->failure = "Could not move f2.jpg.";
    // The destination takes both photos, reports the first as moved and then fails.
    m_foldersRejects->doneBeforeFailure = 1;

    EXPECT_FALSE(commit());
    ASSERT_TRUE(m_session->commits().commitError());
    EXPECT_TRUE(m_session->commits().commitError()->contains(QStringLiteral("Folders: Could not move f2.jpg.")));
    EXPECT_FALSE(m_session->commits().isCommitting());
    ASSERT_EQ(m_foldersRejects->calls.size(), 1u);
    // The order is read from the recorded call instead of being assumed, so the test holds
    // whichever photo was handed over first.
    const std::string first = m_foldersRejects->calls[0][0]->uri();
    const std::string second = m_foldersRejects->calls[0][1]->uri();
    EXPECT_EQ(pendingURIs(), std::vector<std::string>{second});
    // The photo moved before the failure is recorded now and does not wait for the retry.
    ASSERT_EQ(m_stats.envelope().events.size(), 1u);

    m_foldersRejects->failure.reset();
    const auto retry = commit();
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->assetURIs, std::vector<std::string>{second});
    ASSERT_EQ(m_foldersRejects->calls.size(), 2u);
    // The retry is given one photo, not two. Handing the first over again would ask for a file
    // that has already gone.
    ASSERT_EQ(m_foldersRejects->calls[1].size(), 1u);
    EXPECT_NE(m_foldersRejects->calls[1][0]->uri(), first);
    EXPECT_TRUE(pendingURIs().empty());
}

TEST_F(Commit, ASecondCommitWhileOneRunsIsRefusedAtOnce)
{
    makeCommitSession();
    // While the gate is shut the destination does not finish, which keeps the first commit open
    // for as long as the test needs.
    m_photosRejects->gate.emplace();
    m_photosRejects->gate->start();
    const sources::DedupAssetList staged = {photo("l1", 1)};

    std::optional<std::optional<PhotosCommitResult>> first;
    // Spawned by hand because commit() waits for the end, and this one cannot end before the gate
    // opens.
    platform::spawn([](QCoro::Task<std::optional<PhotosCommitResult>> task,
                       std::optional<std::optional<PhotosCommitResult>>* outcome) -> QCoro::Task<> {
        *outcome = co_await std::move(task);
    }(m_session->commits().commitRejects(staged), &first), "first commit");
    ASSERT_TRUE(runUntil([&] { return m_session->commits().isCommitting(); }));

    // This returns while the gate is still shut, so the refusal does not wait for the running
    // commit.
    EXPECT_FALSE(commit(staged));
    EXPECT_EQ(m_photosRejects->calls.size(), 1u);
    // Refusing the second commit must not clear the flag of the first, or a third could slip in
    // beside it.
    EXPECT_TRUE(m_session->commits().isCommitting());

    m_photosRejects->release();
    ASSERT_TRUE(runUntil([&] { return first.has_value(); }));
    EXPECT_TRUE(*first);
    m_photosRejects->gate.reset();
}

TEST_F(Commit, CommittedPhotosLeaveTheGroupsTheQueueAndTheCache)
{
    makeCommitSession();
    const ScopeTree scope = makeScope({3, 2});
    m_session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());
    // Both ids are taken before the commit. The group keeps the id made from its first three
    // photos even when it holds two.
    const std::string touchedID = GroupScanSnapshot::groupID(scope.groups[0]);
    const std::string otherID = GroupScanSnapshot::groupID(scope.groups[1]);
    // A copy and not a reference, to be compared with the stored state after the commit.
    const GroupScanSnapshot other = m_session->scanStorage().at(otherID);
    // Makes sure a plan was cached for the group, so that its absence at the end is the work of
    // the commit.
    ASSERT_TRUE(m_session->dedupCache().envelope() && m_session->dedupCache().envelope()->group(touchedID));

    const auto result = commit(sources::DedupAssetList{scope.groups[0][1]});
    ASSERT_TRUE(result);
    // Its photos are all analysed: what is left of the group is planned
    // again at once, as a fresh scan would plan it.
    ASSERT_TRUE(runUntil([&] { return m_session->scanStorage().at(touchedID).phase.isFinal(); }));

    const GroupScanSnapshot& touched = m_session->scanStorage().at(touchedID);
    ASSERT_TRUE(touched.plan);
    for (const kit::DuplicateStack& stack : touched.plan->allStacks())
        for (const kit::AssetRef& member : stack.members())
            EXPECT_NE(member->uri(), scope.groups[0][1]->uri());
    // Three photos less the committed one. The scan storage and the queue each hold a list of
    // their own, and both must lose it.
    ASSERT_EQ(touched.assets.size(), 2u);
    for (const auto& asset : touched.assets)
        EXPECT_NE(asset->uri(), scope.groups[0][1]->uri());
    EXPECT_EQ(m_session->queue().items().at(touchedID).assets.size(), 2u);
    // The group that did not hold the photo is left exactly as it was.
    EXPECT_TRUE(sameSnapshot(m_session->scanStorage().at(otherID), other));
    EXPECT_TRUE(sameScans(m_session->groupScans(), m_session->scanStorage()));
    // Its id names the photos it had: the plan is not cached under it.
    EXPECT_FALSE(m_session->dedupCache().envelope()->group(touchedID));
    // Only the touched group's entry is dropped; clearing the whole cache would fail here.
    EXPECT_TRUE(m_session->dedupCache().envelope()->group(otherID));
}

// A commit while a group holding one of its photos is still being analysed:
// the analysis in flight must not finish the group with that photo in its
// plan, nor cache it so.
TEST_F(Commit, AGroupPrunedWhileItIsAnalysedDoesNotGetThePhotoBack)
{
    makeCommitSession();
    const ScopeTree scope = makeScope({2, 3});
    const std::string analysedID = GroupScanSnapshot::groupID(scope.groups[1]);
    const std::string gone = scope.groups[1][2]->uri();
    // Holding one image request stops the analysis half way, with the group's full list of three
    // photos already taken up.
    m_holdNext = 1; // the newest group's first photo waits
    m_session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !m_heldOrder.empty(); }));
    ASSERT_EQ(m_session->scanStorage().at(analysedID).phase.kind(), GroupScanPhase::Kind::analyzing);

    ASSERT_TRUE(commit(sources::DedupAssetList{scope.groups[1][2]}));
    // The commit sends the group back to waiting at once, without letting the analysis in flight
    // finish first.
    ASSERT_EQ(m_session->scanStorage().at(analysedID).phase, GroupScanPhase::deferred());
    // Released only after the pruning, so that the old analysis goes on with a list that still has
    // the committed photo. That is the late result which must not be taken.
    releaseHeld();
    ASSERT_TRUE(scanEnds());
    // The condition is never true, so events are handled for the whole time given. A late result
    // would arrive here and show up below.
    pq::test::processEventsUntil([] { return false; }, 20);

    const GroupScanSnapshot& pruned = m_session->scanStorage().at(analysedID);
    for (const auto& asset : pruned.assets)
        EXPECT_NE(asset->uri(), gone);
    // A plan is allowed but not required, since the group may still be waiting; if there is one,
    // it must be free of the photo.
    if (pruned.plan) {
        for (const kit::DuplicateStack& stack : pruned.plan->allStacks())
            for (const kit::AssetRef& member : stack.members())
                EXPECT_NE(member->uri(), gone);
    }
    // The cache names members by ids and not by URIs: "local:p1-2" is the photo at index 2 of the
    // group at index 1.
    if (const storage::CachedGroup* cached = m_session->dedupCache().envelope()->group(analysedID)) {
        for (const auto& stack : cached->stacks)
            for (const auto& member : stack.memberIds)
                EXPECT_NE(member, "local:p1-2");
    }
    // The group waits for a fresh analysis.
    EXPECT_TRUE(pruned.phase.isPending());
    EXPECT_TRUE(m_session->scan().canResumeBackgroundScan());
}

// The same during the short delay before a scan the user asked for: the
// scan takes the group as the commit left it.
TEST_F(Commit, AGroupPrunedBeforeTheUsersScanBeginsIsScannedWithoutThePhoto)
{
    makeCommitSession();
    const ScopeTree scope = makeScope({3});
    const std::string id = GroupScanSnapshot::groupID(scope.groups[0]);
    const std::string gone = scope.groups[0][2]->uri();
    m_session->beginScope(scope.tree, std::nullopt);
    // With the background scan paused, the scan the user asked for is the one left to finish the
    // group.
    m_session->scan().pauseBackgroundScan();
    m_session->scan().requestIntentScan(id, false);
    // The request already counts as scanning during its delay, which is the span in which the
    // commit has to fall.
    ASSERT_TRUE(m_session->scan().isIntentScanning());
    // The delay starts on the next turn of the event loop, which a commit
    // whose workers all finish before it waits for them never gives.
    pq::test::processEventsUntil([] { return false; }, 20);

    ASSERT_TRUE(commit(sources::DedupAssetList{scope.groups[0][2]}));
    // The fixture's clock is moved by hand, so the delay ends here, after the commit, and not at
    // some moment of its own.
    m_clock.advance(std::chrono::milliseconds(20));
    ASSERT_TRUE(runUntil([&] { return !m_session->scan().isIntentScanning(); }));
    pq::test::processEventsUntil([] { return false; }, 20);

    // The photo was never asked of the image source, so the scan did not merely drop it from the
    // plan: it did not look at it.
    EXPECT_EQ(std::count(m_requested.begin(), m_requested.end(), gone), 0);
    const GroupScanSnapshot& scanned = m_session->scanStorage().at(id);
    EXPECT_TRUE(scanned.phase.isFinal());
    ASSERT_TRUE(scanned.plan);
    for (const kit::DuplicateStack& stack : scanned.plan->allStacks())
        for (const kit::AssetRef& member : stack.members())
            EXPECT_NE(member->uri(), gone);
}

// A rail commits its own photos; the command-line tool commits every staged
// reject; an empty rail commits nothing, whatever is staged elsewhere.
TEST_F(Commit, TheRailsPhotosOrEveryStagedReject)
{
    makeCommitSession();
    auto* store = m_session->decisions().store();
    const sources::DedupAssetList staged = {photo("l1", 1), photo("l2", 2), folderPhoto("f1.jpg", 3)};
    for (const auto& asset : staged)
        store->reject(asset);

    // Three photos are staged, yet an empty rail must not be read as a wish to commit them all.
    EXPECT_FALSE(commit(sources::DedupAssetList{}));
    EXPECT_EQ(m_session->commits().commitError(), QStringLiteral("Mark photos Remove in a stack before emptying Rejected."));
    EXPECT_TRUE(m_photosRejects->calls.empty());
    EXPECT_TRUE(m_foldersRejects->calls.empty());
    EXPECT_EQ(pendingURIs().size(), 3u);

    const auto rail = commit(sources::DedupAssetList{staged[0]});
    ASSERT_TRUE(rail);
    EXPECT_EQ(rail->assetURIs, std::vector<std::string>{"l1"});
    EXPECT_FALSE(m_session->commits().commitError());
    // Committing the rail takes only its own photo out of the queue; the other library photo
    // stays, although it has the same source.
    EXPECT_EQ(pendingURIs(), (std::vector<std::string>{"file:///photos/f1.jpg", "l2"}));

    const auto all = finish(m_session->commits().commitAllStagedRejects());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->count(), 2);
    EXPECT_TRUE(pendingURIs().empty());
    // One call over all three commits: the empty rail and the rail of l1 did not touch the
    // folders.
    ASSERT_EQ(m_foldersRejects->calls.size(), 1u);
    EXPECT_EQ(test::urisOf(m_foldersRejects->calls[0]), std::vector<std::string>{"file:///photos/f1.jpg"});
}

// The user takes a photo back from the rail while an earlier source's
// destination is still at work: it stays where it is and stays unstaged.
TEST_F(Commit, APhotoUnstagedWhileTheCommitWaitsNeverReachesItsDestination)
{
    const auto library = photo("l1", 1);
    const auto undone = folderPhoto("f1.jpg", 2), going = folderPhoto("f2.jpg", 3);

    // folderCalls has one inner list for each call, so an empty outer list means no call, which is
    // not the same as a call without photos.
    struct Case {
        const char* name;
        sources::DedupAssetList unstaged;
        std::vector<std::vector<std::string>> folderCalls;
        std::vector<std::string> committed;
    };
    const std::vector<Case> cases{
        {"one of two", {undone}, {{"file:///photos/f2.jpg"}}, {"l1", "file:///photos/f2.jpg"}},
        {"every one: no call", {undone, going}, {}, {"l1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeCommitSession();
        auto* store = m_session->decisions().store();
        // The destinations are shared by both cases, and the counts below start from zero.
        m_photosRejects->calls.clear();
        m_foldersRejects->calls.clear();
        for (const auto& asset : sources::DedupAssetList{library, undone, going})
            store->reject(asset);
        // The library comes first in the order of ids, so holding its destination leaves the
        // folder photos staged but not yet handed over.
        m_photosRejects->gate.emplace();
        m_photosRejects->gate->start();

        std::optional<std::optional<PhotosCommitResult>> outcome;
        platform::spawn([](QCoro::Task<std::optional<PhotosCommitResult>> task,
                           std::optional<std::optional<PhotosCommitResult>>* outcome) -> QCoro::Task<> {
            *outcome = co_await std::move(task);
        }(m_session->commits().commitAllStagedRejects(), &outcome), "suspended commit");
        // Waits for the call to arrive and not for isCommitting alone: only then is the commit
        // surely past its start and held at the library's destination.
        ASSERT_TRUE(runUntil([&] { return m_photosRejects->calls.size() == 1; }));
        // Clearing must report success, which shows that the reject was still there to be
        // withdrawn during the commit.
        for (const auto& asset : c.unstaged)
            ASSERT_TRUE(store->clearReject(asset->uri()));
        m_photosRejects->release();
        ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));

        ASSERT_TRUE(*outcome);
        // The result names only what moved. In the first case that is l1 and f2, in the second l1
        // alone, which still counts as a successful commit.
        EXPECT_EQ((*outcome)->assetURIs, c.committed);
        std::vector<std::vector<std::string>> folderCalls;
        for (const auto& call : m_foldersRejects->calls)
            folderCalls.push_back(test::urisOf(call));
        EXPECT_EQ(folderCalls, c.folderCalls);
        // The photo taken back ends with no decision at all; the running commit did not stage it
        // again.
        for (const auto& asset : c.unstaged)
            EXPECT_FALSE(store->isAssetDecided(asset->uri())) << asset->uri();
        EXPECT_TRUE(pendingURIs().empty());
    }
    m_photosRejects->gate.reset();
}

// Photos gone from the source (deleted outside the application): the groups
// that held one go back to analysis without it, as after a commit.
TEST_F(Commit, PhotosGoneFromTheSourceSendTheirGroupsBackWithoutThem)
{
    makeCommitSession();
    const ScopeTree scope = makeScope({3, 2});
    m_session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());
    const std::string touchedID = GroupScanSnapshot::groupID(scope.groups[0]);
    const std::string otherID = GroupScanSnapshot::groupID(scope.groups[1]);
    const GroupScanSnapshot other = m_session->scanStorage().at(otherID);
    const std::string gone = scope.groups[0][1]->uri();

    // The second URI belongs to no group and must be passed over without disturbing any.
    m_session->dropRemovedAssets({gone, "not in any group"});
    const GroupScanSnapshot& touched = m_session->scanStorage().at(touchedID);
    // The checks follow without turning the event loop: the group is already waiting and its old
    // plan, which named the photo, is gone.
    EXPECT_EQ(touched.phase, GroupScanPhase::deferred());
    EXPECT_FALSE(touched.plan);
    EXPECT_EQ(touched.assets.size(), 2u);
    EXPECT_EQ(m_session->queue().items().at(touchedID).assets.size(), 2u);
    EXPECT_TRUE(sameSnapshot(m_session->scanStorage().at(otherID), other));
    EXPECT_TRUE(sameScans(m_session->groupScans(), m_session->scanStorage()));
    EXPECT_TRUE(m_session->scan().canResumeBackgroundScan());
    // Of the two finished groups one went back, so one is left.
    EXPECT_EQ(m_session->scan().scanFinishedCount(), 1);

    // Analysed again, the group's plan knows nothing of the photo.
    m_session->scan().continueBackgroundScan();
    ASSERT_TRUE(scanEnds());
    const GroupScanSnapshot& again = m_session->scanStorage().at(touchedID);
    ASSERT_TRUE(again.phase.isFinal());
    ASSERT_TRUE(again.plan);
    for (const kit::DuplicateStack& stack : again.plan->allStacks())
        for (const kit::AssetRef& member : stack.members())
            EXPECT_NE(member->uri(), gone);
    // The single request is from the first scan. The second analysis did not ask for the photo
    // again.
    EXPECT_EQ(std::count(m_requested.begin(), m_requested.end(), gone), 1);
}

// Each disposition has its own wording. Albums and folders are called by the name they were given;
// their second argument does not appear in the line.
TEST(CommitSummary, SummaryLinesPerDisposition)
{
    struct Case {
        PhotosCommitDisposition disposition;
        int count;
        const char* line;
    };
    const std::vector<Case> cases = {
        {PhotosCommitDisposition::album(QStringLiteral("Keep"), QStringLiteral("x")), 12, "12 added to Keep"},
        {PhotosCommitDisposition::relocated(QStringLiteral("Rejects"), QStringLiteral("p")), 4, "4 moved to Rejects"},
        {PhotosCommitDisposition::deleted(), 3, "3 moved to Recently Deleted"},
        {PhotosCommitDisposition::trashed(), 2, "2 moved to Trash"},
    };
    for (const Case& c : cases) {
        PhotosCommitResult result;
        // The line needs only the number of URIs, so the same "u" repeated 12 times gives "12
        // added to Keep".
        result.assetURIs.assign(std::size_t(c.count), "u");
        result.disposition = c.disposition;
        EXPECT_EQ(commitSummaryLine(result), QString::fromLatin1(c.line));
    }
}

} // namespace
} // namespace pq::session::test
