// The session's catalog front against a real catalog: current records,
// stored stacks both ways, live decisions with cleared ones, the axis index.
#include "session/catalogfront.h"

#include <functional>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "decisions/reviewdecisionstore.h"
#include "platform/vision/featureprint.h"
#include "session/support/scanfixture.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/filereference.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/folders/folderenumerator.h"
#include "sources/folders/folderimagemetadata.h"
#include "sources/folders/localfoldersource.h"
#include "storage/librarysqlitestore.h"
#include "storage/sqlitestatement.h"
#include "support/fileopens.h"

namespace pq::session::test {
namespace {

// Lets a plain test body wait for the front's coroutines, and builds folder walks over catalogs it
// keeps. The wait turns the fixture's event loop, so work a task posts back to this thread gets
// its turn.
class CatalogFront : public test::ScanFixture {
protected:
    // A member coroutine's kept task, the same way.
    template <class T>
    T await(platform::KeptTask<T> task)
    {
        // The conversion picks the overload below. Handing the kept task on as it is would choose
        // this same function again and never end.
        return await(QCoro::Task<T>(std::move(task)));
    }
    template <class T>
    T await(QCoro::Task<T> task)
    {
        // Empty until the task ends, so T needs no default constructor.
        std::optional<T> result;
        bool done = false;
        // The runner's captures live in the lambda object, not in the coroutine's frame, so the
        // lambda has to stay in scope until the task is done. The inner task is a parameter
        // instead, and so is moved into the frame.
        auto runner = [&](QCoro::Task<T> inner) -> QCoro::Task<> {
            result = co_await std::move(inner);
            done = true;
        };
        // A QCoro task starts at the call, so done may already be true here. Keeping the returned
        // task in a local keeps the coroutine alive while the loop below turns.
        auto running = runner(std::move(task));
        EXPECT_TRUE(runUntil([&] { return done; }));
        return std::move(*result);
    }
    // The form for tasks without a value, since an optional of void cannot exist. As a plain
    // function it is preferred to the template when both match, so a Task of void comes here.
    void await(QCoro::Task<> task)
    {
        bool done = false;
        auto runner = [&](QCoro::Task<> inner) -> QCoro::Task<> {
            co_await std::move(inner);
            done = true;
        };
        auto running = runner(std::move(task));
        EXPECT_TRUE(runUntil([&] { return done; }));
    }

    // Adds `root` to a fresh catalog's folder source and gives a walk that
    // reads the folder afresh each time; the metadata memo starts empty.
    std::function<sources::DedupAssetList()> folderWalk(const QString& root)
    {
        // Kept in the fixture because the walk given back holds a reference to this catalog's
        // folder source and is called long after this function has returned.
        m_catalogs.push_back(m_graph->makeCatalog());
        sources::LocalFolderSource& folders = *m_catalogs.back()->folders();
        const QString rootId = folders.addFolder(root).id;
        m_graph->folderMetadata().clear();
        return [this, &folders, rootId] {
            // Without this a second walk could be answered from the earlier scan, and the tests
            // that change files between walks would not see the change.
            folders.scanCache().invalidate(rootId);
            return await(folders.assets(rootId, QString()));
        };
    }

private:
    // Owners of the folder sources that the walks refer to.
    std::vector<std::shared_ptr<sources::PhotoSourceCatalog>> m_catalogs;
};

// The print is optional: a version 2 record without one is current. One with a print must also
// carry the analyzer's revision, so the revision just below it is already out of date.
TEST(CatalogRecords, CurrentMeansVersionTwoAndTheAnalyzersPrintRevision)
{
    // The revision is ignored unless a print is asked for, which is why the rows without one pass
    // 0.
    const auto record = [](std::optional<std::int64_t> version, bool print, std::int64_t revision) {
        kit::ImageInfo info;
        info.analysisVersion = version;
        if (print) {
            info.featurePrint = std::vector<std::uint8_t>(8, 0);
            info.featurePrintRevision = revision;
        }
        return info;
    };
    const struct {
        kit::ImageInfo info;
        bool current;
    } cases[] = {
        {record(2, false, 0), true},
        {record(2, true, vision::kFeaturePrintRevision), true},
        {record(2, true, vision::kFeaturePrintRevision - 1), false},
        {record(1, false, 0), false},
        {record(std::nullopt, false, 0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isCurrentRecord(&c.info), c.current);
    // A photo without a record may be asked about with a null pointer, which counts as not
    // current.
    EXPECT_FALSE(isCurrentRecord(nullptr));
}

// Storing must not depend on the order in which a stack lists its members, and reading back gives
// either the whole stack or none.
TEST(CatalogRecords, StacksAreStoredByTheirSortedMembersAndReadBackStrictly)
{
    auto a = test::photo("a", 1), b = test::photo("b", 2), c = test::photo("c", 3);
    // Listed as c, a, b on purpose: the expectations below hold only if storing sorts the members.
    const kit::DuplicateStack burst({c, a, b}, {b}, kit::DuplicateStackKind::burstIdentifier);
    const auto stored = storedStack(burst);
    ASSERT_TRUE(stored);
    const std::vector<std::string> sorted{a->uri(), b->uri(), c->uri()};
    EXPECT_EQ(stored->memberURIs, sorted);
    // The id is made of the sorted URIs joined by bars, so the same photos give the same id in
    // whatever order they were grouped.
    EXPECT_EQ(stored->stackID, "stk:" + sorted[0] + "|" + sorted[1] + "|" + sorted[2]);
    EXPECT_EQ(stored->kind, "burst");
    // Three members less one recommended keeper leaves two.
    EXPECT_EQ(stored->recoverable, 2);
    EXPECT_EQ(stored->recommendedURIs, std::vector<std::string>{b->uri()});
    // A stack of one photo has nothing to compare, so no stored form comes back for it.
    EXPECT_FALSE(storedStack(kit::DuplicateStack({a}, {a}, kit::DuplicateStackKind::singleton)));

    // Each known text maps to a kind and back. An unknown text is read as nearDuplicate, which is
    // written as "nearDup", so the last row is checked in the reading direction only.
    for (const auto& [text, kind] : std::vector<std::pair<std::string, kit::DuplicateStackKind>>{
             {"burst", kit::DuplicateStackKind::burstIdentifier},
             {"nearDup", kit::DuplicateStackKind::nearDuplicate},
             {"singleton", kit::DuplicateStackKind::singleton},
             {"isolatedEvent", kit::DuplicateStackKind::isolatedEvent},
             {"whatever", kit::DuplicateStackKind::nearDuplicate}}) {
        EXPECT_EQ(stackKindFromStored(text), kind) << text;
        if (text != "whatever") {
            EXPECT_EQ(storedStackKind(kind), text);
        }
    }

    // Reading back looks each member up by URI here and uses the photo objects it finds, so a
    // stack can be rebuilt only from photos that the caller holds.
    std::unordered_map<std::string, sources::DedupAssetRef> all{{a->uri(), a}, {b->uri(), b}, {c->uri(), c}};
    const auto rebuilt = duplicateStack(*stored, all);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->kind(), kit::DuplicateStackKind::burstIdentifier);
    EXPECT_EQ(rebuilt->recoverableCount(), 2);
    // One absent member refuses the whole stack. A stack rebuilt from a and b alone would misstate
    // what was compared.
    auto missingMember = all;
    missingMember.erase(c->uri());
    EXPECT_FALSE(duplicateStack(*stored, missingMember));
    // A recommended URI that names none of the photos refuses the stack too, although all three
    // members are present.
    auto noKeeper = *stored;
    noKeeper.recommendedURIs = {"gone"};
    EXPECT_FALSE(duplicateStack(noKeeper, all));
}

// Flags come from the decision store as well as from the record. A decision that was taken back
// has to outrank a record that still says hidden, or the next analysis to finish would bring the
// reject back.
TEST(CatalogRecords, AClearedDecisionStaysClearedOnAFreshRecord)
{
    platform::ManualClock clock;
    decisions::ReviewDecisionStore store("device", clock);
    auto rejected = test::photo("r", 1);
    auto kept = test::photo("k", 2);
    store.reject(rejected);
    // The true given here is the second flag expected at the end.
    store.keep(kept, true);
    // The analysis started from the record as it was stored while rejected.
    kit::ImageInfo stale;
    stale.isHidden = true;
    stale.isFavorite = false;
    // The order matters: the reject is cleared first and the older record arrives afterwards, as
    // it does when an analysis ends late.
    store.clearReject(rejected->uri());
    rejected->setImageInfo(stale);
    // With no record at all, the flags of this photo can come from the store alone.
    kept->clearImageInfo();
    EXPECT_EQ(store.flags(*rejected), decisions::PhotoFlags{});
    EXPECT_EQ(store.flags(*kept), (decisions::PhotoFlags{false, true}));
}

TEST_F(CatalogFront, StacksRoundTripThroughTheCatalog)
{
    auto session = makeSession();
    auto a = test::photo("a", 1), b = test::photo("b", 2), c = test::photo("c", 3);
    const kit::AssetList all{a, b, c};
    std::vector<kit::ReviewCluster> clusters;
    // The cluster holds all three photos while its one stack holds a and b, so c is a photo
    // without a stack.
    clusters.emplace_back(all, std::vector<kit::DuplicateStack>{
                                   kit::DuplicateStack({a, b}, {a}, kit::DuplicateStackKind::nearDuplicate)});
    GroupScanSnapshot snapshot;
    snapshot.plan.emplace(std::move(clusters), kit::AssetClusterNode(all, {}));
    await(session->catalog().persistStacks(snapshot));

    // The plan is asked for by photos, not by a group id: the stored stack is found because a and
    // b are both among them.
    const auto plan = await(session->catalog().loadStacks({a, b, c}));
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->allStacks().size(), 1u);
    // The stack of two with one keeper frees one photo. The photo c adds nothing to the count, but
    // it is still in the rebuilt cluster, which makes three there.
    EXPECT_EQ(plan->recoverableCount(), 1);
    EXPECT_EQ(plan->clusters().front().assets().size(), 3u);
    // A group lacking a member of the stored stack gets no plan from it.
    EXPECT_FALSE(await(session->catalog().loadStacks({a, c})));
    // No photos give no plan, rather than a plan with nothing in it.
    EXPECT_FALSE(await(session->catalog().loadStacks({})));
}

// Groups of other axes leave stacks that cut the same photos differently; a
// rebuilt plan must still hold each photo in one stack only, or accepting one
// stack would reject a photo kept in another.
TEST_F(CatalogFront, RestoredPlanHoldsEachPhotoInOneStackOnly)
{
    auto session = makeSession();
    auto a = test::photo("a", 1), b = test::photo("b", 2), c = test::photo("c", 3), d = test::photo("d", 4);
    // Stores one stack as a group of its own, so each call leaves a separate stack in the catalog,
    // as scans along different axes would.
    const auto persist = [&](kit::AssetList assets, kit::DuplicateStack stack) {
        std::vector<kit::ReviewCluster> clusters;
        clusters.emplace_back(assets, std::vector<kit::DuplicateStack>{std::move(stack)});
        GroupScanSnapshot snapshot;
        snapshot.plan.emplace(std::move(clusters), kit::AssetClusterNode(assets, {}));
        await(session->catalog().persistStacks(snapshot));
    };
    // The two stacks overlap in c, which the second keeps and the first would reject in favour of
    // d. The smaller one is stored first, so that neither its place nor its age can be mistaken
    // for the rule that decides.
    persist({c, d}, kit::DuplicateStack({c, d}, {d}, kit::DuplicateStackKind::nearDuplicate));
    persist({a, b, c}, kit::DuplicateStack({a, b, c}, {c}, kit::DuplicateStackKind::burstIdentifier));

    const auto plan = await(session->catalog().loadStacks({a, b, c, d}));
    ASSERT_TRUE(plan);
    std::map<std::string, int> seen;
    // Counts how many stacks hold each photo; a count of 2 for c would mean that both overlapping
    // stacks were restored.
    for (const auto& stack : plan->allStacks())
        for (const auto& member : stack.members())
            ++seen[member->uri()];
    for (const auto& [uri, count] : seen)
        EXPECT_EQ(count, 1) << uri;
    // The larger stack wins.
    ASSERT_EQ(plan->allStacks().size(), 1u);
    // The members are a, b and c. The photo d is left without a stack, since the only one that
    // held it lost.
    EXPECT_EQ(plan->allStacks().front().members().size(), 3u);
}

// The catalog is read away from the main thread: an analysis that finishes
// meanwhile made the newer record, and the stored one must not replace it.
TEST_F(CatalogFront, StoredRecordsLeaveARecordMadeWhileTheyWereReadAlone)
{
    auto session = makeSession();
    // The quality serves as a mark of origin: 0.1 to 0.3 are stored in the catalog, 0.9 is the
    // newer analysis.
    const auto record = [](double quality) {
        kit::ImageInfo info;
        info.analysisVersion = currentAnalysisVersion;
        info.qualityScore = quality;
        return info;
    };
    auto stored = session->catalog().store()->upsertImageInfo(
        {{"a", record(0.1)}, {"b", record(0.2)}, {"c", record(0.3)}});
    // The write must have ended before the load begins, or the load could find no records and the
    // test would prove nothing.
    stored.waitForFinished();
    auto a = test::photo("a", 1), b = test::photo("b", 2), c = test::photo("c", 3);
    // The photos start without records, so whatever they carry afterwards came from the catalog or
    // from the line that sets b.
    a->clearImageInfo();
    b->clearImageInfo();
    c->clearImageInfo();

    // Begun but not awaited: b gets its newer record before this thread turns its event loop for
    // the rest of the load. Awaiting first would only show that a later assignment wins.
    auto loading = session->catalog().loadImageInfo({a, b, c});
    b->setImageInfo(record(0.9));
    await(std::move(loading));

    // a and c take what was stored, which shows that the load did run; b keeps 0.9 and not the
    // stored 0.2.
    const struct {
        sources::DedupAssetRef photo;
        double quality;
    } expected[] = {{a, 0.1}, {b, 0.9}, {c, 0.3}};
    for (const auto& e : expected) {
        ASSERT_TRUE(e.photo->imageInfo()) << e.photo->uri();
        EXPECT_EQ(e.photo->imageInfo()->qualityScore, e.quality) << e.photo->uri();
    }
}

// A group in the index spans from its earliest to its latest photo and counts its members, so a
// second photo of the same year widens the row instead of adding one.
TEST_F(CatalogFront, AxisIndexWidensAGroupOverItsPhotos)
{
    auto session = makeSession();
    // The two times are 86400 * 30 = 2592000 seconds apart.
    auto early = test::photo("early", 1.70e9), late = test::photo("late", 1.70e9 + 86400 * 30);
    await(session->catalog().rebuildAxisIndex({early, late}, "scope"));
    // Reads the tables themselves, so the bounds are checked as stored. The inner query counts the
    // members of a group by the same three columns that identify it: parent, axis and group.
    auto reading = session->catalog().store()->perform([](storage::CatalogDatabase& database) {
        storage::SqliteStatement query(database.connection(),
                                       "SELECT start, end, (SELECT COUNT(*) FROM axis_members m WHERE m.parent_key = "
                                       "g.parent_key AND m.axis = g.axis AND m.group_id = g.group_id) "
                                       "FROM axis_groups g WHERE parent_key = 'scope' AND axis = 'year'");
        std::vector<std::tuple<double, double, std::int64_t>> rows;
        while (query.step() == storage::SqliteStatement::Step::row)
            rows.emplace_back(query.real(0), query.real(1), query.integer(2));
        return rows;
    });
    reading.waitForFinished();
    const auto rows = reading.result();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::get<0>(rows[0]), 1.70e9);
    // The end is the later photo's own time, not the end of the year.
    EXPECT_EQ(std::get<1>(rows[0]), 1.70e9 + 86400 * 30);
    EXPECT_EQ(std::get<2>(rows[0]), 2);
    // The default axis gives no groups, even for a scope that has just been indexed.
    EXPECT_TRUE(await(session->catalog().loadAxisGroups("scope", kit::BrowserRegroupAxis::kitDefault)).empty());
}

// The walk is the folder source's of the graph the sessions are made from:
// it reads the memo their catalogs fill.
TEST_F(CatalogFront, FolderPhotosIndexedOnceAreNotOpenedByTheNextStartsWalk)
{
    // Photos copied from a card, with their old modification times, in a
    // folder of the home.
    QTemporaryDir folder(QDir::home().filePath(QStringLiteral("card-XXXXXX")));
    const QString root = folder.path();
    // One day back, cut to whole seconds below, so that the time is clearly not that of the copy.
    const double old = double(QDateTime::currentSecsSinceEpoch()) - 86400;
    const QString photo = QStringLiteral(PQ_TEST_DATA_DIR "/folders/trip/IMG_2.jpg");
    for (const QString& name : {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}) {
        ASSERT_TRUE(QFile::copy(photo, root + u'/' + name));
        // utimensat takes the access time first and the modification time second; both are set to
        // the same value.
        const struct timespec times[2] = {{std::time_t(old), 0}, {std::time_t(old), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(root + u'/' + name).constData(), times, 0), 0);
    }
    const auto walk = folderWalk(root);
    auto& memo = m_graph->folderMetadata();

    // Both sessions are made with the same id, so that the second finds what the first one stored.
    const std::string sourceId = "catalog.folders.test";
    const auto first = walk();
    ASSERT_EQ(first.size(), 2u);
    // The temporary session lives until the end of this statement, and so for as long as the
    // indexing is awaited.
    await(makeSession(sourceId)->catalog().indexAssets(first));

    // The next start: nothing read in this run, the catalog's facts only.
    memo.clear();
    // The session itself is not used: making it is what fills the emptied memo from the catalog.
    // It therefore stands between the clearing and the walk.
    makeSession(sourceId);
    // Counting begins here, so the copying of the files and the opens of the first walk are left
    // out.
    pq::test::FileOpens opens(root.toStdString());
    const auto second = walk();
    EXPECT_EQ(opens.of("a.jpg") + opens.of("b.jpg"), 0);
    ASSERT_EQ(second.size(), 2u);
    // Compares the facts taken from the files with those that came back through the catalog.
    // Pairing by index relies on both walks giving the same order. A photo of another type would
    // end the test with a bad_cast.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& was = dynamic_cast<const sources::FolderDedupAsset&>(*first[i]);
        const auto& is = dynamic_cast<const sources::FolderDedupAsset&>(*second[i]);
        EXPECT_EQ(is.uri(), was.uri());
        EXPECT_EQ(is.capturedDate(), was.capturedDate());
        EXPECT_EQ(is.pixelSize(), was.pixelSize());
        EXPECT_EQ(is.gps(), was.gps());
        EXPECT_EQ(is.camera(), was.camera());
    }

    // A file changed since is read again.
    const struct timespec later[2] = {{std::time_t(old + 60), 0}, {std::time_t(old + 60), 0}};
    // Only b.jpg is touched; a.jpg is the control.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(root + QStringLiteral("/b.jpg")).constData(), later, 0), 0);
    memo.clear();
    makeSession(sourceId);
    walk();
    // The counter was not restarted, so these totals cover both later walks: a.jpg was opened in
    // neither, and b.jpg once, in the walk after its time changed.
    EXPECT_EQ(opens.of("a.jpg"), 0);
    EXPECT_EQ(opens.of("b.jpg"), 1);
}

// A folder photo's file written over in place after its analysis, keeping
// its size and (set back) modification time, holds a picture no one has
// seen: the record and the decision made on the picture before are not put
// on it, now or at the next start. A change of permissions alone keeps both.
TEST_F(CatalogFront, ARecordIsTakenOnlyWhileItsFileHoldsThePictureItWasMadeOf)
{
    QTemporaryDir folder(QDir::home().filePath(QStringLiteral("card-XXXXXX")));
    const QString root = folder.path();
    const double old = double(QDateTime::currentSecsSinceEpoch()) - 86400;
    const struct timespec times[2] = {{std::time_t(old), 0}, {std::time_t(old), 0}};
    const QString photo = QStringLiteral(PQ_TEST_DATA_DIR "/folders/trip/IMG_2.jpg");
    const QString permissions = root + QStringLiteral("/a.jpg");
    const QString written = root + QStringLiteral("/b.jpg");
    for (const QString& path : {permissions, written}) {
        ASSERT_TRUE(QFile::copy(photo, path));
        // Gives both files the same known permissions, so that taking away the right to write
        // later is a real change, whatever the copied file came with.
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    const auto walk = folderWalk(root);
    auto& memo = m_graph->folderMetadata();

    const std::string sourceId = "catalog.replaced.test";
    auto session = makeSession(sourceId);
    decisions::ReviewDecisionStore& decided = *session->decisions().store();
    const auto first = walk();
    ASSERT_EQ(first.size(), 2u);
    // Both records and both rejects are made while the files still hold the copied picture. The
    // changes come only after this loop.
    for (const auto& asset : first) {
        kit::ImageInfo record;
        record.analysisVersion = currentAnalysisVersion;
        record.qualityScore = 0.5;
        asset->setImageInfo(record);
        await(session->catalog().storeRecord(asset));
        decided.reject(asset);
    }

    // Repeated until the file system's clock shows the change.
    const auto changeUntilSeen = [](const QString& path, const std::function<void()>& change) {
        // The change time is what is watched, because utimensat cannot set it: once size and
        // modification time are put back, it is the trace that remains of a write.
        const auto before = sources::fileFacts(path);
        // The file system may stamp two quick changes with the same time. The limit turns a clock
        // that never moves into a failure instead of an endless loop.
        for (int i = 0; i < 100000; ++i) {
            change();
            if (sources::fileFacts(path)->changedNanoseconds != before->changedNanoseconds)
                return;
        }
        ADD_FAILURE() << "the change time of " << path.toStdString() << " never moved";
    };
    // The bytes stay as they were; only the permissions and the change time move.
    changeUntilSeen(permissions, [&] { QFile::setPermissions(permissions, QFile::ReadOwner); });
    QFile original(written);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray other = original.readAll();
    original.close();
    // Inverting the bits of one byte gives a different byte whatever it was, and leaves the length
    // alone. The picture is therefore new while its size is not.
    other[other.size() / 2] = char(~other[other.size() / 2]);
    changeUntilSeen(written, [&] {
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(other), other.size());
        // Closing writes out what QFile still buffers. Were the times set first, that late write
        // would move the modification time again.
        file.close();
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(written).constData(), times, 0), 0);
    });

    // Declared outside the loop so that the session made at the end of the first round lives
    // through the second.
    std::shared_ptr<PelloquintSession> nextStart;
    // The first round walks with the memo of this run. The second walks after the memo was emptied
    // and filled again by a new session, and so rests on what was stored. Both must come to the
    // same answer.
    for (const char* when : {"in this run", "at the next start"}) {
        SCOPED_TRACE(when);
        const auto photos = walk();
        ASSERT_EQ(photos.size(), 2u);
        // The URI names the file and not the picture, so b.jpg keeps its URI although its content
        // changed. The URI alone therefore cannot say whether a record still fits.
        EXPECT_EQ(photos[0]->uri(), first[0]->uri());
        EXPECT_EQ(photos[1]->uri(), first[1]->uri());
        await(session->catalog().loadImageInfo(photos));
        // a.jpg keeps its record and its reject although its change time moved as well: its
        // content is still the one analysed.
        EXPECT_TRUE(hasCurrentRecord(*photos[0]));
        EXPECT_EQ(decided.rating(photos[0]->uri()), decisions::Rating::Reject);
        EXPECT_FALSE(hasCurrentRecord(*photos[1]));
        EXPECT_FALSE(decided.rating(photos[1]->uri()));
        // The queue has to agree with the ratings, since this list is what a commit of the staged
        // rejects would move.
        const auto staged = decided.pendingRejectedAssets();
        ASSERT_EQ(staged.size(), 1u);
        EXPECT_EQ(staged.front()->uri(), photos[0]->uri());
        // What the catalog stored is all the next start knows.
        memo.clear();
        nextStart = makeSession(sourceId);
    }
}

// A record stored before contents were hashed cannot tell a change of
// permissions from another picture: once its file changes, the photo is
// analysed again and a reject is withdrawn, as it could move a picture no one
// has seen, while a keep, which removes nothing, stays.
TEST_F(CatalogFront, AChangedFileWhoseRecordWasNeverHashedLosesOnlyItsReject)
{
    QTemporaryDir folder(QDir::home().filePath(QStringLiteral("card-XXXXXX")));
    const QString root = folder.path();
    const QString photo = QStringLiteral(PQ_TEST_DATA_DIR "/folders/trip/IMG_2.jpg");
    const QString keptPath = root + QStringLiteral("/a.jpg");
    const QString rejectedPath = root + QStringLiteral("/b.jpg");
    for (const QString& path : {keptPath, rejectedPath}) {
        ASSERT_TRUE(QFile::copy(photo, path));
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    }
    const auto walk = folderWalk(root);
    auto& memo = m_graph->folderMetadata();

    auto session = makeSession("catalog.unhashed.test");
    decisions::ReviewDecisionStore& decided = *session->decisions().store();
    const auto first = walk();
    ASSERT_EQ(first.size(), 2u);
    for (const auto& asset : first) {
        kit::ImageInfo record;
        record.analysisVersion = currentAnalysisVersion;
        record.qualityScore = 0.5;
        asset->setImageInfo(record);
        await(session->catalog().storeRecord(asset));
    }
    // Relies on the walk giving a.jpg before b.jpg, to match the names keptPath and rejectedPath.
    decided.keep(first[0], false);
    decided.reject(first[1]);
    // As a catalog written before contents were kept.
    auto forgetting = session->catalog().store()->perform(
        [](storage::CatalogDatabase& database) { database.exec("DELETE FROM folder_contents;"); });
    forgetting.waitForFinished();
    memo.clear();

    const auto seen = walk();
    await(session->catalog().loadImageInfo(seen));
    // A missing hash alone costs nothing: while the files are unchanged, both records are still
    // taken. This makes the later loss the effect of the change.
    ASSERT_TRUE(hasCurrentRecord(*seen[0]));
    ASSERT_TRUE(hasCurrentRecord(*seen[1]));

    for (const QString& path : {keptPath, rejectedPath}) {
        const auto before = sources::fileFacts(path);
        // Even rounds take the right to write away and odd rounds give it back. The files start
        // with both rights, so the very first round already changes something. It stops once the
        // change time differs.
        for (int i = 0; i < 100000 && sources::fileFacts(path)->changedNanoseconds == before->changedNanoseconds; ++i)
            QFile::setPermissions(path, i % 2 ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_NE(sources::fileFacts(path)->changedNanoseconds, before->changedNanoseconds);
    }
    const auto photos = walk();
    ASSERT_EQ(photos.size(), 2u);
    await(session->catalog().loadImageInfo(photos));
    // Here even a mere change of permissions costs both records, unlike in the test before, where
    // the content could be compared.
    EXPECT_FALSE(hasCurrentRecord(*photos[0]));
    EXPECT_FALSE(hasCurrentRecord(*photos[1]));
    EXPECT_EQ(decided.rating(photos[0]->uri()), decisions::Rating::Keep);
    EXPECT_FALSE(decided.rating(photos[1]->uri()));
    // The withdrawn reject must leave the queue too, not only the rating.
    EXPECT_TRUE(decided.pendingRejectedAssets().empty());
}

} // namespace
} // namespace pq::session::test
