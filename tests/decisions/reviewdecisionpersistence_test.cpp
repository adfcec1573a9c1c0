#include "decisions/reviewdecisionpersistence.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "decisions/decisionfilestest.h"
#include "decisions/decisionfixtures.h"
#include "session/texts/decisiontexts.h"
#include "sources/contracts/photosdedupasset.h"
#include "platform/core/atomicfile.h"
#include "platform/core/mainthread.h"
#include "decisions/reviewdecisionsjournal.h"
#include "storage/stores/storefolderlock.h"
#include "storage/cloud/containerfileops.h"
#include "storage/stores/storeproblems.h"
#include "support/childprocess.h"
#include "support/stoppedprocess.h"

namespace pq::decisions {
namespace {

namespace test = pq::test;
using namespace std::chrono_literals;
using testing::assetDecision;
using testing::checkedJournalLine;
using testing::DecisionFolders;
using testing::envelopeOf;
using testing::folderPhoto;
using testing::folderPhotos;
using testing::isFavorite;
using testing::isHidden;
using Order = std::vector<std::string>;

sources::DedupAssetRef libraryPhoto(const std::string& localIdentifier)
{
    sources::PhotoLibraryAsset asset;
    asset.localIdentifier = localIdentifier;
    asset.pixelWidth = 100;
    asset.pixelHeight = 100;
    return sources::PhotosDedupAsset::make(std::move(asset));
}

// One machine: its own folders, decision store and persistence over the
// shared cloud container.
struct Machine {
    Machine(platform::ManualClock& clock, const storage::SyncedFolder& synced, const std::string& device,
            const QString& sourceId, platform::FileOps* ops = nullptr,
            storage::ContainerFileOps* containerOps = nullptr)
        : folders(clock, synced, sourceId)
        , store(std::make_shared<ReviewDecisionStore>(device, clock))
    {
        store->setSourceId(sourceId.toStdString());
        folders.environment.problems = &problems;
        if (ops)
            folders.environment.fileOps = ops;
        if (containerOps)
            folders.environment.containerOps = containerOps;
        persistence = ReviewDecisionPersistence::make(store, folders.makeDual(), clock, &session::decisionTexts());
    }

    void start(sources::DedupAssetList assets, storage::CloudIdentifierMap cloudByLocal = {})
    {
        photos = std::move(assets);
        cloudTokenByLocal = cloudByLocal;
        localByCloudToken.clear();
        for (const auto& [local, cloud] : cloudByLocal)
            localByCloudToken[cloud] = local;
        auto done = test::run(persistence->applyCloudIdentity(photos, cloudTokenByLocal, localByCloudToken));
        ASSERT_TRUE(done.finished);
    }
    void reload()
    {
        ASSERT_TRUE(test::run(persistence->reloadFromStore(photos, cloudTokenByLocal, localByCloudToken)).finished);
    }
    void flush() { ASSERT_TRUE(test::run(persistence->saveNow()).finished); }
    // Quits and starts again over the same folders: a fresh store, board
    // and persistence.
    void restart(platform::ManualClock& clock, const std::string& device)
    {
        persistence.reset();
        for (const auto& problem : std::vector<storage::StoreProblems::Problem>(problems.problems()))
            problems.resolve(problem.file, problem.kind);
        const std::string sourceId = store->sourceId();
        store = std::make_shared<ReviewDecisionStore>(device, clock);
        store->setSourceId(sourceId);
        persistence = ReviewDecisionPersistence::make(store, folders.makeDual(), clock, &session::decisionTexts());
    }

    storage::StoreProblems problems;
    DecisionFolders folders;
    std::shared_ptr<ReviewDecisionStore> store;
    std::shared_ptr<ReviewDecisionPersistence> persistence;
    sources::DedupAssetList photos;
    storage::CloudIdentifierMap cloudTokenByLocal;
    storage::CloudIdentifierMap localByCloudToken;
};

class DecisionPersistence : public ::testing::Test {
protected:
    test::CloudFolder cloud;
    platform::ManualClock clock;
    Machine machine{clock, cloud.folder(), "DEV-1", QStringLiteral("local.folders")};
    sources::DedupAssetRef a = folderPhoto("a");
    sources::DedupAssetRef b = folderPhoto("b");

    QString cloudFile() const { return DecisionFolders::cloudFile(cloud, QStringLiteral("local.folders")); }
    QString localFile() const { return machine.folders.localFile(); }
    // What a folder photo's file decision looks like, made on another machine.
    static PersistedAssetDecision storedReject(const std::string& name, double at)
    {
        PersistedAssetDecision decision = assetDecision("relpath:" + name, -1, 1, at, "DEV-2");
        decision.identity = DecisionIdentity::of(*folderPhoto(name), {});
        return decision;
    }
    static std::size_t decisionCount(const QString& path)
    {
        const auto stored = DecisionFolders::read(path);
        return stored ? stored->assets.size() : 0;
    }
    void waitForSaves(std::uint64_t count)
    {
        ASSERT_TRUE(test::processEventsUntil([&] { return machine.persistence->savesWritten() >= count; }))
            << machine.persistence->savesWritten();
        test::settle();
    }
};

// Without a synced folder: the start reads this machine's file; a reload of
// the scope with the file as it was read keeps what it holds (it once
// crashed there).
TEST(DecisionPersistenceWithoutSyncedFolder, AReloadWithTheFileAsItWasReadKeepsItsDecisions)
{
    platform::ManualClock clock;
    Machine machine{clock, storage::SyncedFolder(), "DEV-1", QStringLiteral("local.folders")};
    const sources::DedupAssetRef a = folderPhoto("a");
    PersistedAssetDecision stored = assetDecision("relpath:a", -1, 1, 1767225000, "DEV-2");
    stored.identity = DecisionIdentity::of(*a, {});
    ASSERT_TRUE(DecisionFolders::put(machine.folders.localFile(), envelopeOf("local.folders", {stored})));

    machine.start({a});
    ASSERT_EQ(machine.store->pendingDeleteOrder().size(), 1u);
    machine.reload();
    EXPECT_EQ(machine.store->pendingDeleteOrder().size(), 1u);
}

TEST_F(DecisionPersistence, TenChangesGiveOneSaveHalfASecondAfterTheLast)
{
    std::vector<sources::DedupAssetRef> photos;
    for (int i = 0; i < 10; ++i)
        photos.push_back(folderPhoto("p" + std::to_string(i)));
    machine.start({photos.begin(), photos.end()});
    ASSERT_TRUE(machine.persistence->knowsStoredState());
    EXPECT_FALSE(machine.store->isSaveScheduled());

    for (const auto& photo : photos) {
        machine.store->reject(photo);
        clock.advance(100ms);
    }
    // The last change was 0.1 s ago.
    clock.advance(399ms);
    test::settle();
    EXPECT_EQ(machine.persistence->savesWritten(), 0u);
    clock.advance(1ms);
    waitForSaves(1);
    EXPECT_EQ(decisionCount(localFile()), 10u);
    // Every save writes the cloud copy at once.
    EXPECT_EQ(decisionCount(cloudFile()), 10u);
    clock.advance(30s);
    test::settle();
    EXPECT_EQ(machine.persistence->savesWritten(), 1u);
}

TEST_F(DecisionPersistence, NothingIsSavedBeforeTheStoredStateIsKnown)
{
    const auto persisted = envelopeOf("local.folders", {storedReject("a", 1767225000)});
    ASSERT_TRUE(DecisionFolders::put(localFile(), persisted));
    ASSERT_TRUE(DecisionFolders::put(cloudFile(), persisted));

    // An early decision, its debounced save and a flush on leaving the
    // foreground, all before the load.
    machine.store->reject(b);
    clock.advance(1s);
    machine.flush();
    test::settle();
    EXPECT_EQ(machine.persistence->savesWritten(), 0u);
    EXPECT_EQ(DecisionFolders::read(localFile()), persisted);
    EXPECT_EQ(DecisionFolders::read(cloudFile()), persisted);

    // The load merges; the held-back decision is saved after it.
    machine.start({a, b});
    EXPECT_EQ(machine.store->pendingDeleteOrder().size(), 2u);
    clock.advance(500ms);
    waitForSaves(1);
    EXPECT_EQ(decisionCount(localFile()), 2u);
    EXPECT_EQ(decisionCount(cloudFile()), 2u);
}

TEST_F(DecisionPersistence, DecisionRecordedWhileTheLoadIsInFlightSurvivesIt)
{
    ASSERT_TRUE(DecisionFolders::put(localFile(), envelopeOf("local.folders", {storedReject("a", 1767225000)})));
    test::Outcome<void> loading;
    test::start(machine.persistence->applyCloudIdentity({a, b}, {}, {}), loading);
    ASSERT_FALSE(loading.finished);
    machine.store->reject(b);
    ASSERT_TRUE(test::processEventsUntil([&] { return loading.finished; }));

    EXPECT_TRUE(machine.persistence->didLoadFromDisk());
    EXPECT_EQ(machine.store->ratingsHydrateGeneration(), 1u);
    Order staged = machine.store->pendingDeleteOrder();
    std::sort(staged.begin(), staged.end());
    EXPECT_EQ(staged, (Order{"file:a", "file:b"}));
    clock.advance(500ms);
    waitForSaves(1);
    EXPECT_EQ(decisionCount(localFile()), 2u);
}

// A large file is resolved against the photos on a worker: a decision made
// meanwhile wins over the file's older one, every decision of the file is
// taken, and the save held meanwhile writes both.
TEST_F(DecisionPersistence, ADecisionMadeWhileALargeFileIsResolvedWinsOverItAndIsSaved)
{
    sources::DedupAssetList library;
    std::vector<PersistedAssetDecision> stored;
    for (int i = 0; i < 3000; ++i) {
        library.push_back(folderPhoto("p" + std::to_string(i)));
        PersistedAssetDecision kept = assetDecision("relpath:p", 0, std::uint64_t(i + 1), 1767225000, "DEV-2");
        kept.identity = DecisionIdentity::of(*library.back(), {});
        stored.push_back(std::move(kept));
    }
    ASSERT_TRUE(DecisionFolders::put(localFile(), envelopeOf("local.folders", stored)));

    test::Outcome<void> loading;
    test::start(machine.persistence->applyCloudIdentity(library, {}, {}), loading);
    ASSERT_TRUE(test::processEventsUntil([&] { return machine.store->isPreparing() || loading.finished; }));
    const bool whilePrepared = machine.store->isPreparing();
    machine.store->reject(library[7]);
    // Nothing is written while the file is being taken.
    if (whilePrepared) {
        EXPECT_FALSE(machine.store->isSaveScheduled());
    }
    ASSERT_TRUE(test::processEventsUntil([&] { return loading.finished; }));

    EXPECT_EQ(machine.store->liveAssetDecisions().size(), 3000u);
    EXPECT_EQ(machine.store->pendingDeleteOrder(), (Order{"file:p7"}));
    EXPECT_EQ(machine.store->pendingKeepOrder().size(), 2999u);
    EXPECT_TRUE(isHidden(*machine.store, *library[7]));
    clock.advance(500ms);
    waitForSaves(1);
    const auto saved = DecisionFolders::read(localFile());
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->assets.size(), 3000u);
    const auto rejects = std::count_if(saved->assets.begin(), saved->assets.end(),
                                       [](const PersistedAssetDecision& decision) { return decision.rating == -1; });
    EXPECT_EQ(rejects, 1);
}

// A library's list is looked through off the main thread for the photos
// with a live decision: a new record of a decided photo takes its decision,
// and a photo decided while the list is looked through keeps its own.
TEST_F(DecisionPersistence, NewRecordsOfDecidedPhotosInALibrarysListTakeTheirDecisions)
{
    sources::DedupAssetList library;
    for (int i = 0; i < 3000; ++i)
        library.push_back(folderPhoto("p" + std::to_string(i)));
    // Decided on records of the photos that a new walk of the folder replaced.
    machine.store->reject(folderPhoto("p10"));
    machine.store->keep(folderPhoto("p2500"), true);

    test::Outcome<void> applying;
    test::start(machine.persistence->applyCloudIdentity(library, {}, {}), applying);
    ASSERT_FALSE(applying.finished);
    machine.store->reject(library[20]);
    ASSERT_TRUE(test::processEventsUntil([&] { return applying.finished; }));

    for (const std::size_t i : {std::size_t(10), std::size_t(20)}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(isHidden(*machine.store, *library[i]));
        EXPECT_EQ(machine.store->pendingAssets().at(library[i]->uri()), library[i]);
    }
    EXPECT_TRUE(isFavorite(*machine.store, *library[2500]));
    EXPECT_FALSE(isHidden(*machine.store, *library[11]));
    Order staged = machine.store->pendingDeleteOrder();
    std::sort(staged.begin(), staged.end());
    EXPECT_EQ(staged, (Order{"file:p10", "file:p20"}));
}

// A library's list takes its decided photos' new records in slices, a turn
// each; it ends as the store's pass over the whole list at once would, also
// with changes made meanwhile and with a newer list handed in before the
// first is through.
TEST_F(DecisionPersistence, ALibrarysListTakesItsDecisionsInSlicesAsAtOnce)
{
    constexpr int photos = 13000;
    const auto listOf = [] { return folderPhotos(photos); };
    // The decisions, made on records the new lists replace; a withdrawn one
    // among them.
    const auto decide = [](ReviewDecisionStore& store) {
        store.reject(folderPhoto("p10"));
        store.keep(folderPhoto("p2500"), true);
        store.keep(folderPhoto("p9000"), false);
        store.reject(folderPhoto("p4100"));
        store.clearReject("file:p4100");
        store.reject(folderPhoto("p12000"));
        store.keep(folderPhoto("p12999"), false);
    };
    // Made while the lists are taken: a photo of a late slice rejected, a
    // decision of a late slice withdrawn, one of an early slice changed.
    const auto meanwhile = [](ReviewDecisionStore& store, const sources::DedupAssetList& list) {
        store.reject(list[12500]);
        store.clearReject("file:p12000");
        store.clearKeep("file:p2500");
        store.reject(list[2500]);
    };
    struct Case {
        const char* name;
        // A file read before, with a decision of a photo no list holds:
        // the lists are taken with a parked decision.
        bool parked;
        bool newerList;
    };
    for (const Case& c : {Case{"one list, nothing parked", false, false}, Case{"one list, a decision parked", true, false},
                          Case{"a newer list before the first is through", true, true}}) {
        SCOPED_TRACE(c.name);
        Machine sliced(clock, cloud.folder(), "DEV-1", QStringLiteral("local.folders"));
        if (c.parked) {
            ASSERT_TRUE(DecisionFolders::put(sliced.folders.localFile(),
                                             envelopeOf("local.folders", {storedReject("q", 1767225000)})));
            sliced.start({});
            ASSERT_TRUE(sliced.store->hasParkedDecisions());
        }
        ReviewDecisionStore atOnce("DEV-1", clock);
        decide(*sliced.store);
        decide(atOnce);
        const sources::DedupAssetList first = listOf();
        const sources::DedupAssetList last = c.newerList ? listOf() : first;

        test::Outcome<void> applying, newer;
        test::start(sliced.persistence->applyCloudIdentity(first, {}, {}), applying);
        // The list is not through yet: either the task still waits on its
        // worker, or the worker won the race and the store has slices to go.
        ASSERT_TRUE(!applying.finished || sliced.store->isHoldingDecidedPhotos());
        meanwhile(*sliced.store, last);
        if (c.newerList)
            test::start(sliced.persistence->applyCloudIdentity(last, {}, {}), newer);
        ASSERT_TRUE(test::processEventsUntil([&] {
            return applying.finished && (!c.newerList || newer.finished) && !sliced.store->isHoldingDecidedPhotos();
        }));

        // The same decisions over a list of its own, taken whole at once.
        const sources::DedupAssetList mirror = listOf();
        atOnce.resolveParkedDecisions(mirror, {}, {}, nullptr, nullptr);
        meanwhile(atOnce, mirror);

        EXPECT_EQ(sliced.store->pendingDeleteOrder(), atOnce.pendingDeleteOrder());
        EXPECT_EQ(sliced.store->pendingKeepOrder(), atOnce.pendingKeepOrder());
        EXPECT_EQ(sliced.store->pendingDeleteOrder(), (Order{"file:p2500", "file:p12500", "file:p10"}));
        const auto heldIn = [](const ReviewDecisionStore& store, const std::string& uri) -> sources::DedupAssetRef {
            if (const auto staged = store.pendingAssets().find(uri); staged != store.pendingAssets().end())
                return staged->second;
            const auto kept = store.keepAssets().find(uri);
            return kept != store.keepAssets().end() ? kept->second : nullptr;
        };
        for (std::size_t i = 0; i < std::size_t(photos); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(isHidden(*sliced.store, *last[i]), isHidden(atOnce, *mirror[i]));
            EXPECT_EQ(isFavorite(*sliced.store, *last[i]), isFavorite(atOnce, *mirror[i]));
            const sources::DedupAssetRef expected = heldIn(atOnce, mirror[i]->uri());
            EXPECT_EQ(heldIn(*sliced.store, last[i]->uri()), expected ? last[i] : nullptr);
        }
    }
}

// A second read asked for while the first is under way (the window's scope
// and a command's own read over one session) returns once the first has
// applied what the file holds: its caller reads the decisions next.
TEST_F(DecisionPersistence, ASecondLoadWhileTheFirstRunsReturnsWithTheStoredDecisionsApplied)
{
    ASSERT_TRUE(DecisionFolders::put(localFile(), envelopeOf("local.folders", {storedReject("a", 1767225000)})));
    test::Outcome<void> first, second;
    test::start(machine.persistence->applyCloudIdentity({a, b}, {}, {}), first);
    ASSERT_FALSE(first.finished);
    test::start(machine.persistence->applyCloudIdentity({a, b}, {}, {}), second);
    ASSERT_TRUE(test::processEventsUntil([&] { return second.finished; }));

    EXPECT_TRUE(machine.persistence->didLoadFromDisk());
    EXPECT_EQ(machine.store->pendingDeleteOrder(), (Order{"file:a"}));
    ASSERT_TRUE(test::processEventsUntil([&] { return first.finished; }));
}

TEST_F(DecisionPersistence, DamagedLocalFileGivesWayToTheCloudCopy)
{
    ASSERT_TRUE(test::writeBytes(localFile(), "{\"assets\": [ broken"));
    ASSERT_TRUE(DecisionFolders::put(cloudFile(), envelopeOf("local.folders", {storedReject("a", 1767225000)})));
    machine.start({a, b});
    EXPECT_EQ(machine.store->pendingDeleteOrder(), (Order{"file:a"}));
    EXPECT_EQ(machine.folders.setAsideCount(), 1);
    machine.store->reject(b);
    clock.advance(500ms);
    waitForSaves(1);
    EXPECT_EQ(decisionCount(localFile()), 2u);
    EXPECT_EQ(decisionCount(cloudFile()), 2u);
}

// A damaged cloud copy is kept aside in the synced folder, as a damaged
// local one is: what it held is never written over, and commits wait until
// the user has seen it.
TEST_F(DecisionPersistence, UnreadableCloudCopyIsNeverOverwrittenWithAPartialState)
{
    const QByteArray damaged = "{\"assets\": [ broken";
    ASSERT_TRUE(test::writeBytes(localFile(), damaged));
    ASSERT_TRUE(test::writeBytes(cloudFile(), damaged));
    machine.start({a, b});
    EXPECT_FALSE(machine.persistence->didLoadFromDisk());
    EXPECT_EQ(machine.folders.setAsideCount(), 1);
    const QString cloudAside = cloudFile() + QStringLiteral(".corrupt-20260101T000000Z");
    EXPECT_EQ(test::readBytes(cloudAside), damaged);
    // Nothing whole was left of either: the user is told, and commits wait.
    EXPECT_TRUE(machine.persistence->isWaitingForGoAhead());
    EXPECT_EQ(machine.persistence->decisionDependentHolds().size(), 2);

    // The decision is kept here; what the cloud copy held stays aside.
    machine.store->reject(b);
    clock.advance(500ms);
    machine.flush();
    test::settle();
    EXPECT_EQ(test::readBytes(cloudAside), damaged);
    EXPECT_EQ(decisionCount(localFile()), 1u);

    // Once the other machine has written a good copy, the reload merges both
    // and later saves write the cloud copy again.
    ASSERT_TRUE(DecisionFolders::put(cloudFile(), envelopeOf("local.folders", {storedReject("a", 1767225000)})));
    machine.reload();
    EXPECT_TRUE(machine.persistence->knowsStoredState());
    EXPECT_EQ(machine.store->pendingDeleteOrder().size(), 2u);
    const std::uint64_t saved = machine.persistence->savesWritten();
    machine.flush();
    EXPECT_EQ(machine.persistence->savesWritten(), saved + 1);
    EXPECT_EQ(decisionCount(localFile()), 2u);
    EXPECT_EQ(decisionCount(cloudFile()), 2u);
}

// A cloud copy this version cannot read (another machine runs a newer one)
// and no local copy: the decisions of this run are saved here all the same,
// else quitting would lose them. The copy is kept aside whole, and commits
// wait until the user has seen that its decisions are not used.
TEST_F(DecisionPersistence, CloudCopyOfAnotherVersionDoesNotStopSavesHere)
{
    const auto newer = envelopeOf("local.folders", {storedReject("a", 1767225000)}, 2);
    ASSERT_TRUE(DecisionFolders::put(cloudFile(), newer));
    const QByteArray cloudBytes = test::readBytes(cloudFile());
    machine.start({a, b});
    EXPECT_TRUE(machine.persistence->knowsStoredState());
    const std::optional<QString> hold = machine.persistence->decisionDependentHold();
    ASSERT_TRUE(hold);
    EXPECT_TRUE(hold->contains(QStringLiteral("schema 2"))) << hold->toStdString();
    EXPECT_TRUE(machine.persistence->isWaitingForGoAhead());

    machine.store->reject(b);
    machine.persistence->saveBeforeExit();
    EXPECT_EQ(machine.persistence->savesWritten(), 1u);
    EXPECT_EQ(decisionCount(localFile()), 1u);
    EXPECT_EQ(test::readBytes(cloudFile() + QStringLiteral(".corrupt-20260101T000000Z")), cloudBytes);
    machine.persistence->goAhead();
    EXPECT_FALSE(machine.persistence->decisionDependentHold());
}

TEST_F(DecisionPersistence, QuittingWritesTheFinalSaveBeforeReturning)
{
    machine.start({a, b});
    machine.store->reject(a);
    EXPECT_TRUE(machine.store->isSaveScheduled());
    machine.persistence->saveBeforeExit();
    EXPECT_EQ(machine.persistence->savesWritten(), 1u);
    EXPECT_FALSE(machine.store->isSaveScheduled());
    EXPECT_EQ(decisionCount(localFile()), 1u);
    EXPECT_EQ(decisionCount(cloudFile()), 1u);
}

// A local file that is there but cannot be read is no damage: what it holds
// is unknown, so it stays as it is, nothing is saved over it, and whatever
// depends on the decisions holds. Every save reads it again first; once it
// reads, what it holds joins what was decided meanwhile.
TEST_F(DecisionPersistence, AnUnreadableFileHoldsDecisionsAndIsNeverWrittenOver)
{
    struct Case {
        const char* name;
        // Makes the file unreadable; gives the way back.
        std::function<std::function<void()>(const QString&)> plant;
        const char* reason;
        // What the file held comes back with it.
        bool holdsDecisions;
    };
    const auto stored = envelopeOf("local.folders", {storedReject("a", 1767225000)});
    std::vector<Case> cases = {
        {"a folder in its place",
         [](const QString& path) -> std::function<void()> {
             QDir().mkpath(path);
             return [path] { QDir(path).removeRecursively(); };
         },
         "is a folder", false},
    };
    if (::geteuid() != 0) {
        cases.push_back({"no permission",
                         [stored](const QString& path) -> std::function<void()> {
                             DecisionFolders::put(path, stored);
                             QFile::setPermissions(path, QFileDevice::WriteOwner);
                             return [path] {
                                 QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                             };
                         },
                         "Permission denied", true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(cloudFile());
        Machine here(clock, cloud.folder(), "DEV-1", QStringLiteral("local.folders"));
        const QString file = here.folders.localFile();
        const std::function<void()> restore = c.plant(file);
        const QDir folder = QFileInfo(file).dir();
        const QStringList entries = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        here.start({a, b});
        EXPECT_FALSE(here.persistence->didLoadFromDisk());
        const std::optional<QString> hold = here.persistence->decisionDependentHold();
        ASSERT_TRUE(hold);
        EXPECT_TRUE(hold->contains(file) && hold->contains(QString::fromUtf8(c.reason))) << hold->toStdString();
        ASSERT_EQ(here.problems.problems().size(), 1u);
        EXPECT_EQ(here.problems.problems()[0].kind, storage::StoreProblems::Kind::unreadable);
        EXPECT_TRUE(here.problems.problems()[0].message.contains(file));

        here.store->reject(b);
        clock.advance(500ms);
        here.flush();
        test::settle();
        EXPECT_EQ(here.persistence->savesWritten(), 0u);
        EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entries) << "nothing moved or written";
        EXPECT_FALSE(QFileInfo::exists(cloudFile()));
        EXPECT_TRUE(here.persistence->decisionDependentHold());

        restore();
        if (c.holdsDecisions) {
            EXPECT_EQ(DecisionFolders::read(file), stored) << "the file is as it was";
        }
        here.flush();
        EXPECT_EQ(here.persistence->savesWritten(), 1u);
        EXPECT_FALSE(here.persistence->decisionDependentHold());
        EXPECT_TRUE(here.problems.problems().empty());
        EXPECT_EQ(decisionCount(file), c.holdsDecisions ? 2u : 1u);
        EXPECT_EQ(here.store->isAssetDecided(a->uri()), c.holdsDecisions);
        EXPECT_TRUE(here.store->isAssetDecided(b->uri()));
    }
}

// A damaged file: what stands whole before the damage is kept, the damaged
// file goes aside under a name of its own, and decisions hold until the user
// has seen what happened.
TEST_F(DecisionPersistence, ADamagedFileIsSalvagedAndHoldsUntilTheUserGoesAhead)
{
    const auto stored = envelopeOf("local.folders", {storedReject("a", 1767225000), storedReject("b", 1767225001),
                                                     storedReject("c", 1767225002)});
    const QByteArray whole = QByteArray::fromStdString(stored.encoded());
    // Where the third record begins: a cut there leaves the first two whole.
    const qsizetype third = whole.indexOf("{\"identity\"", whole.indexOf("{\"identity\"", whole.indexOf("{\"identity\"") + 1) + 1);
    ASSERT_GT(third, 0);
    const sources::DedupAssetRef c = folderPhoto("c");
    struct Case {
        const char* name;
        QByteArray bytes;
        std::size_t kept;
    };
    const Case cases[] = {
        {"its last byte missing", whole.chopped(1), 3},
        {"cut inside the third record", whole.left(third + 20), 2},
        {"a byte gone wrong in the third record", whole.left(third + 5) + '\x01' + whole.mid(third + 6), 2},
    };
    for (const Case& c_ : cases) {
        SCOPED_TRACE(c_.name);
        QFile::remove(cloudFile());
        Machine here(clock, cloud.folder(), "DEV-1", QStringLiteral("local.folders"));
        const QString file = here.folders.localFile();
        ASSERT_TRUE(test::writeBytes(file, c_.bytes));

        here.start({a, b, c});
        EXPECT_EQ(here.store->pendingDeleteOrder().size(), c_.kept);
        EXPECT_EQ(here.folders.setAsideCount(), 1);
        const QFileInfo info(file);
        const QStringList aside = info.dir().entryList({info.fileName() + QStringLiteral(".corrupt-*")});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(test::readBytes(info.dir().filePath(aside[0])), c_.bytes) << "the damaged file is kept whole";

        ASSERT_EQ(here.problems.problems().size(), 1u);
        const storage::StoreProblems::Problem& told = here.problems.problems()[0];
        EXPECT_EQ(told.kind, storage::StoreProblems::Kind::setAside);
        EXPECT_TRUE(told.message.contains(QStringLiteral("%1 photo decisions").arg(c_.kept))) << told.message.toStdString();
        EXPECT_TRUE(told.message.contains(aside[0])) << told.message.toStdString();
        EXPECT_EQ(told.acknowledgeLabel, QStringLiteral("Use the Decisions Read"));
        EXPECT_TRUE(here.persistence->isWaitingForGoAhead());
        EXPECT_TRUE(here.persistence->decisionDependentHold());
        // The hold as the decisions hand it on: a value, not words.
        const std::vector<DecisionProblem> holds = here.persistence->decisionDependentProblems();
        ASSERT_EQ(holds.size(), 1u);
        EXPECT_EQ(holds[0].kind, DecisionProblem::Kind::damaged);
        EXPECT_EQ(holds[0].file, file);
        EXPECT_EQ(holds[0].aside, info.dir().filePath(aside[0]));
        EXPECT_EQ(holds[0].keptAssets, c_.kept);
        EXPECT_EQ(holds[0].keptStacks, 0u);
        EXPECT_FALSE(holds[0].cause.isEmpty());
        EXPECT_TRUE(holds[0].title.isEmpty() && holds[0].message.isEmpty());

        // What was kept is written back, under the file's own name.
        clock.advance(500ms);
        here.flush();
        EXPECT_EQ(decisionCount(file), c_.kept);

        here.problems.acknowledge(told.file, told.kind);
        EXPECT_FALSE(here.persistence->decisionDependentHold());
        EXPECT_TRUE(here.problems.problems().empty());
    }
}

// Why a damaged file did not read is told after its name, in the words
// the board has always used, whichever part of it is wrong.
TEST_F(DecisionPersistence, ADamagedFileIsToldWithWhatIsWrongInIt)
{
    const std::string whole = envelopeOf("local.folders", {storedReject("a", 1767225000)}).encoded();
    ASSERT_NE(whole.find("\"seq\":1,"), std::string::npos) << whole;
    ASSERT_NE(whole.find("\"seqCounter\":0,"), std::string::npos) << whole;
    const auto spoilt = [&](const std::string& from, const std::string& to) {
        std::string text = whole;
        text.replace(text.find(from), from.size(), to);
        return QByteArray::fromStdString(text);
    };
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"not JSON", QByteArray::fromStdString(whole).chopped(1), "not valid JSON"},
        {"a rating beyond any rating", spoilt("\"rating\":-1,", "\"rating\":-2147483649,"),
         "assets[0].rating: out of range"},
        {"a negative sequence counter", spoilt("\"seqCounter\":0,", "\"seqCounter\":-3,"),
         "seqCounter: negative sequence number"},
        {"a sequence number that is no number", spoilt("\"seq\":1,", "\"seq\":true,"),
         "assets[0].seq: expected an unsigned integer, got true"},
        {"no sequence counter", spoilt("\"seqCounter\":0,", ""), "seqCounter: missing"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QFile::remove(cloudFile());
        Machine here(clock, cloud.folder(), "DEV-1", QStringLiteral("local.folders"));
        ASSERT_TRUE(test::writeBytes(here.folders.localFile(), row.bytes));

        here.start({a, b});
        ASSERT_EQ(here.problems.problems().size(), 1u);
        const QString message = here.problems.problems()[0].message;
        EXPECT_TRUE(message.contains(QStringLiteral(" were damaged (%1). ").arg(QString::fromUtf8(row.reason))))
            << message.toStdString();
        EXPECT_EQ(here.problems.problems()[0].details.split(u'\n').value(1).toStdString(),
                  std::string("Problem: ") + row.reason);
    }
}

// What only needs to be seen holds every run until the user has seen it: a
// damaged file salvaged, a file of another version set aside. It is noted
// in the store folder before the file moves (a run that ends right after the
// move still holds the next), is taken up by the next start, and goes once
// the user acknowledges it there; a start after that goes ahead.
TEST_F(DecisionPersistence, WhatWaitsForTheUserHoldsEveryStartUntilSeen)
{
    // Whether the note was in place when the decisions file was moved aside
    // (the note's own write comes first, through this seam).
    class NoteFirst : public platform::FileOps {
    public:
        int rename(const char* from, const char* to) override
        {
            if (QString::fromLocal8Bit(to).endsWith(UnseenDecisionHolds::fileName) && !watched.isEmpty())
                notedWhileInPlace = notedWhileInPlace || QFileInfo::exists(watched);
            return FileOps::rename(from, to);
        }
        QString watched;
        bool notedWhileInPlace = false;
    };
    const auto stored = envelopeOf("local.folders", {storedReject("a", 1767225000), storedReject("b", 1767225001)});
    const QByteArray whole = QByteArray::fromStdString(stored.encoded());
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* told;
        // The decisions the file held are used after going ahead.
        std::size_t decidedAfterwards;
    };
    const Case cases[] = {
        {"damaged", whole.chopped(1), "were damaged", 2},
        {"of another version",
         QByteArray::fromStdString(
             envelopeOf("local.folders", {storedReject("a", 1767225000), storedReject("b", 1767225001)}, 2).encoded()),
         "schema 2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(cloudFile());
        NoteFirst ops;
        Machine here(clock, cloud.folder(), "DEV-1", QStringLiteral("local.folders"), &ops);
        const QString file = here.folders.localFile();
        ASSERT_TRUE(test::writeBytes(file, c.bytes));
        ops.watched = file;

        here.start({a, b});
        EXPECT_TRUE(ops.notedWhileInPlace) << "noted before the file moved";
        EXPECT_EQ(here.folders.setAsideCount(), 1);
        ASSERT_TRUE(here.persistence->decisionDependentHold());
        EXPECT_TRUE(here.persistence->decisionDependentHold()->contains(QString::fromUtf8(c.told)));
        EXPECT_TRUE(here.persistence->isWaitingForGoAhead());
        here.flush();

        // Quit without looking; the next start holds again and tells again.
        for (int start = 2; start <= 3; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            here.restart(clock, "DEV-1");
            here.start({a, b});
            const std::optional<QString> hold = here.persistence->decisionDependentHold();
            ASSERT_TRUE(hold);
            EXPECT_TRUE(hold->contains(QString::fromUtf8(c.told))) << hold->toStdString();
            EXPECT_TRUE(here.persistence->isWaitingForGoAhead());
            ASSERT_EQ(here.problems.problems().size(), 1u);
            EXPECT_EQ(here.problems.problems()[0].kind, storage::StoreProblems::Kind::setAside);
            EXPECT_EQ(here.problems.problems()[0].message, *hold);
            EXPECT_EQ(here.folders.setAsideCount(), 1) << "nothing more is moved";
        }

        // Seen: the hold goes, here and for the next start.
        const storage::StoreProblems::Problem told = here.problems.problems()[0];
        here.problems.acknowledge(told.file, told.kind);
        EXPECT_FALSE(here.persistence->decisionDependentHold());
        const QString note = QFileInfo(file).dir().filePath(UnseenDecisionHolds::fileName);
        ASSERT_TRUE(test::processEventsUntil([&] { return !QFileInfo::exists(note); }));
        here.restart(clock, "DEV-1");
        here.start({a, b});
        EXPECT_FALSE(here.persistence->decisionDependentHold());
        EXPECT_TRUE(here.problems.problems().empty());
        EXPECT_EQ(here.store->pendingDeleteOrder().size(), c.decidedAfterwards);
    }
}

// A damaged file moves aside only once what holds the commits until the
// user has seen it (the note) and what it held whole (the salvage) are on
// disk. When either cannot be written (a full disk, an I/O error, a
// read-only one) nothing moves: the file stays as it was and holds as one
// that cannot be read; the next start, with the disk back, moves it and
// holds until seen.
TEST_F(DecisionPersistence, ADamagedFileMovesOnlyOnceItsNoteAndSalvageAreOnDisk)
{
    class FailingWrites : public platform::FileOps {
    public:
        int open(const char* path, int flags, mode_t mode) override
        {
            if (!failing.isEmpty() && QString::fromLocal8Bit(path).contains(failing)) {
                errno = error;
                return -1;
            }
            return FileOps::open(path, flags, mode);
        }
        QString failing;
        int error = 0;
    };
    const auto stored = envelopeOf("local.folders", {storedReject("a", 1767225000), storedReject("b", 1767225001)});
    const QByteArray damaged = QByteArray::fromStdString(stored.encoded()).chopped(1);
    struct Case {
        const char* name;
        QString failing;
        int error;
        bool noteFails;
    };
    const Case cases[] = {
        {"the note, on a full disk", UnseenDecisionHolds::fileName + QStringLiteral(".tmp"), ENOSPC, true},
        {"the note, with an I/O error", UnseenDecisionHolds::fileName + QStringLiteral(".tmp"), EIO, true},
        {"the salvage, on a read-only disk", QStringLiteral("review-decisions.json.tmp"), EROFS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingWrites ops;
        Machine here(clock, cloud.folder(), "DEV-1", QStringLiteral("local.folders"), &ops);
        const QString file = here.folders.localFile();
        ASSERT_TRUE(test::writeBytes(file, damaged));
        ops.failing = c.failing;
        ops.error = c.error;

        here.start({a, b});
        EXPECT_EQ(here.folders.setAsideCount(), 0) << "nothing moved";
        EXPECT_EQ(test::readBytes(file), damaged);
        std::optional<QString> hold = here.persistence->decisionDependentHold();
        ASSERT_TRUE(hold);
        EXPECT_TRUE(hold->contains(QStringLiteral("could not be moved aside"))) << hold->toStdString();
        EXPECT_TRUE(hold->contains(QString::fromLocal8Bit(std::strerror(c.error)))) << hold->toStdString();
        EXPECT_EQ(hold->contains(QStringLiteral("what holds your commits until you have seen this could not be noted (")),
                  c.noteFails)
            << hold->toStdString();
        EXPECT_FALSE(here.persistence->isWaitingForGoAhead()) << "it stands until the file can be dealt with";

        // The disk is back.
        ops.failing.clear();
        here.restart(clock, "DEV-1");
        here.start({a, b});
        EXPECT_EQ(here.folders.setAsideCount(), 1);
        hold = here.persistence->decisionDependentHold();
        ASSERT_TRUE(hold);
        EXPECT_TRUE(hold->contains(QStringLiteral("were damaged"))) << hold->toStdString();
        EXPECT_TRUE(here.persistence->isWaitingForGoAhead());
        EXPECT_EQ(decisionCount(file), 2u) << "what stood whole is on disk before any save";
        QFile::remove(QFileInfo(file).dir().filePath(UnseenDecisionHolds::fileName));
        for (const QString& aside : QFileInfo(file).dir().entryList({QStringLiteral("*.corrupt-*")}, QDir::Files))
            QFile::remove(QFileInfo(file).dir().filePath(aside));
        QFile::remove(file);
    }
}

// A note that cannot be read might have held anything: it holds as a
// problem of its own until seen, and then goes.
TEST_F(DecisionPersistence, ANoteThatCannotBeReadHoldsUntilSeen)
{
    const QString note = QFileInfo(localFile()).dir().filePath(UnseenDecisionHolds::fileName);
    ASSERT_TRUE(test::writeBytes(note, "{\"holds\": [ cut"));
    machine.start({a, b});
    const std::optional<QString> hold = machine.persistence->decisionDependentHold();
    ASSERT_TRUE(hold);
    EXPECT_TRUE(hold->contains(note)) << hold->toStdString();
    machine.persistence->goAhead();
    EXPECT_FALSE(machine.persistence->decisionDependentHold());
    ASSERT_TRUE(test::processEventsUntil([&] { return !QFileInfo::exists(note); }));
}

// A full disk: the failed save is told, the decisions stay in memory, and
// the next save after space came back writes them and clears the problem.
TEST_F(DecisionPersistence, AFailedSaveIsToldAndTriedAgain)
{
    class FillingDisk : public platform::FileOps {
    public:
        ssize_t write(int fd, const void* data, std::size_t size) override
        {
            if (full) {
                errno = ENOSPC;
                return -1;
            }
            return FileOps::write(fd, data, size);
        }
        std::atomic<bool> full = false;
    } disk;
    QFile::remove(cloudFile());
    Machine here(clock, cloud.folder(), "DEV-1", QStringLiteral("local.folders"), &disk);
    const QString file = here.folders.localFile();
    here.start({a, b});
    here.store->reject(a);
    here.flush();
    ASSERT_EQ(decisionCount(file), 1u);
    const QByteArray before = test::readBytes(file);

    disk.full = true;
    here.store->reject(b);
    clock.advance(500ms);
    ASSERT_TRUE(test::processEventsUntil([&] { return here.persistence->saveError().has_value(); }));
    EXPECT_TRUE(here.persistence->saveError()->contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    ASSERT_EQ(here.problems.problems().size(), 1u);
    EXPECT_EQ(here.problems.problems()[0].kind, storage::StoreProblems::Kind::saveFailed);
    EXPECT_TRUE(here.problems.problems()[0].message.contains(file));
    EXPECT_EQ(test::readBytes(file), before) << "the old file stays whole";
    EXPECT_TRUE(platform::temporaryFilesOf(file).isEmpty());
    // Quitting tries again, and fails again while the disk is full.
    here.persistence->saveBeforeExit();
    EXPECT_EQ(here.problems.problems().size(), 1u);
    EXPECT_EQ(here.store->pendingDeleteOrder().size(), 2u);

    disk.full = false;
    here.flush();
    EXPECT_FALSE(here.persistence->saveError());
    EXPECT_TRUE(here.problems.problems().empty());
    EXPECT_EQ(decisionCount(file), 2u);
}

// The synced copy's disk is full: that is told on the problem board as a
// failed local save is, the local copy is saved all the same, and a later
// save that reaches the synced copy clears it.
TEST_F(DecisionPersistence, AFailedSyncedWriteIsToldAsALocalOneIs)
{
    class FillingContainer : public storage::ContainerFileOps {
    public:
        ssize_t write(int fd, const void* data, std::size_t size) override
        {
            if (full) {
                errno = ENOSPC;
                return -1;
            }
            return ContainerFileOps::write(fd, data, size);
        }
        std::atomic<bool> full = false;
    } container;
    Machine here(clock, cloud.folder(), "DEV-1", QStringLiteral("local.folders"), nullptr, &container);
    here.start({a, b});
    here.store->reject(a);
    here.flush();
    ASSERT_EQ(decisionCount(cloudFile()), 1u);

    container.full = true;
    here.store->reject(b);
    here.flush();
    EXPECT_EQ(decisionCount(here.folders.localFile()), 2u);
    EXPECT_EQ(decisionCount(cloudFile()), 1u);
    ASSERT_EQ(here.problems.problems().size(), 1u);
    EXPECT_EQ(here.problems.problems()[0].kind, storage::StoreProblems::Kind::saveFailed);
    EXPECT_TRUE(here.problems.problems()[0].message.contains(cloudFile())) << here.problems.problems()[0].message.toStdString();
    EXPECT_TRUE(here.problems.problems()[0].message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));

    container.full = false;
    here.flush();
    EXPECT_EQ(decisionCount(cloudFile()), 2u);
    EXPECT_TRUE(here.problems.problems().empty());
}

// A synced folder that cannot be written (a read-only file system, no
// permission): the decisions kept here are read all the same, and nothing is
// written there. Where its store folder cannot even be made, what it may
// hold is unknown: decisions hold, and the reason is told. Where the synced
// file is there and read, the decisions are known: nothing holds, and each
// failed synced write is told as a failed local one is.
TEST_F(DecisionPersistence, AReadOnlySyncedFolderNeverCostsTheDecisionsKeptHere)
{
    class ReadOnlyContainer : public storage::ContainerFileOps {
    public:
        explicit ReadOnlyContainer(int error) : m_error(error) {}
        int openat(int folderFd, const char* name, int flags, mode_t mode) override
        {
            if (flags & (O_WRONLY | O_RDWR | O_CREAT))
                return refuse();
            return ContainerFileOps::openat(folderFd, name, flags, mode);
        }
        int mkdirat(int, const char*, mode_t) override { return refuse(); }
        int renameat(int, const char*, const char*) override { return refuse(); }
        int unlinkat(int, const char*) override { return refuse(); }

    private:
        int refuse() const
        {
            errno = m_error;
            return -1;
        }
        int m_error;
    };
    PersistedAssetDecision keepA = storedReject("a", 1767225000);
    keepA.rating = 0;
    PersistedAssetDecision keepB = storedReject("b", 1767225001);
    keepB.rating = 0;
    const auto kept = envelopeOf("local.folders", {keepA, keepB});
    for (const int error : {EROFS, EACCES}) {
        for (const bool syncedFileThere : {false, true}) {
            SCOPED_TRACE(std::string(std::strerror(error)) + (syncedFileThere ? ", the synced file there" : ""));
            QDir(cloud.applicationFolder()).removeRecursively();
            if (syncedFileThere) {
                ASSERT_TRUE(DecisionFolders::put(cloudFile(), kept));
            }
            const QByteArray syncedBefore = test::readBytes(cloudFile());
            ReadOnlyContainer container(error);
            Machine here(clock, cloud.folder(), "DEV-1", QStringLiteral("local.folders"), nullptr, &container);
            ASSERT_TRUE(DecisionFolders::put(here.folders.localFile(), kept));

            here.start({a, b});
            EXPECT_EQ(here.store->rating(a->uri()), decisions::Rating::Keep) << "the keeps here are read";
            EXPECT_EQ(here.store->rating(b->uri()), decisions::Rating::Keep);
            const QString reason = QString::fromLocal8Bit(std::strerror(error));
            const std::optional<QString> hold = here.persistence->decisionDependentHold();
            if (syncedFileThere) {
                EXPECT_FALSE(hold) << hold->toStdString();
            } else {
                ASSERT_TRUE(hold);
                EXPECT_TRUE(hold->contains(QStringLiteral("synced review decisions")) && hold->contains(reason))
                    << hold->toStdString();
                ASSERT_EQ(here.problems.problems().size(), 1u);
                EXPECT_EQ(here.problems.problems()[0].message.contains(reason), true);
            }

            // A decision of this run: saved here, told where it cannot go.
            here.store->reject(folderPhoto("c"));
            here.flush();
            EXPECT_EQ(decisionCount(here.folders.localFile()), 3u);
            EXPECT_EQ(test::readBytes(cloudFile()), syncedBefore) << "nothing written there";
            if (syncedFileThere) {
                const auto& board = here.problems.problems();
                EXPECT_TRUE(std::any_of(board.begin(), board.end(), [&](const storage::StoreProblems::Problem& told) {
                    return told.kind == storage::StoreProblems::Kind::saveFailed && told.message.contains(cloudFile())
                        && told.message.contains(reason);
                })) << here.problems.lines().join(u'\n').toStdString();
            }
        }
    }
}

TEST(EnvelopeIsNewer, CountsThenLatestAssetThenLatestStack)
{
    auto stack = [](double at) {
        PersistedStackRecord record;
        record.updatedAt = kit::Date{at};
        return record;
    };
    auto envelope = [&](std::vector<double> assets, std::vector<double> stacks) {
        ReviewDecisionsEnvelope e;
        for (double at : assets)
            e.assets.push_back(assetDecision("cloud:X", -1, 1, at));
        for (double at : stacks)
            e.stacks.push_back(stack(at));
        return e;
    };
    const struct {
        const char* name;
        ReviewDecisionsEnvelope a, b;
        bool newer;
    } cases[] = {
        {"both empty", envelope({}, {}), envelope({}, {}), false},
        {"one more stack in a", envelope({}, {1}), envelope({}, {}), true},
        {"one more stack in b", envelope({}, {}), envelope({}, {1}), true},
        {"later asset in a", envelope({5}, {}), envelope({4}, {}), true},
        {"later asset in b, later stack in a", envelope({4}, {9}), envelope({5}, {8}), true},
        {"equal latest dates", envelope({4, 5}, {7}), envelope({5, 3}, {7}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReviewDecisionPersistence::envelopeIsNewer(c.a, c.b), c.newer) << c.name;
}

// Two machines in one process: two local roots, one cloud container.
class DecisionsOnTwoMachines : public ::testing::Test {
protected:
    test::CloudFolder cloud;
    platform::ManualClock clock;
};

TEST_F(DecisionsOnTwoMachines, LibraryPhotoRejectedOnOneAndWithdrawnOnTheOther)
{
    Machine first(clock, cloud.folder(), "DEV-1", QStringLiteral("apple.photos"));
    Machine second(clock, cloud.folder(), "DEV-2", QStringLiteral("apple.photos"));
    const auto mine = libraryPhoto("L-1");
    const auto theirs = libraryPhoto("M-1");
    const auto otherHere = libraryPhoto("L-2");
    const auto otherThere = libraryPhoto("M-2");

    first.start({mine, otherHere}, {{"L-1", "C-1"}, {"L-2", "C-2"}});
    first.store->reject(mine);
    first.flush();

    clock.advance(2s);
    second.start({theirs, otherThere}, {{"M-1", "C-1"}, {"M-2", "C-2"}});
    EXPECT_EQ(second.store->pendingDeleteOrder(), (Order{theirs->uri()}));

    clock.advance(2s);
    EXPECT_TRUE(second.store->clearReject(theirs->uri()));
    second.flush();

    clock.advance(2s);
    first.reload();
    EXPECT_TRUE(first.store->pendingDeleteOrder().empty());
    EXPECT_TRUE(first.store->isTombstoned(mine->uri()));
}

TEST_F(DecisionsOnTwoMachines, FolderPhotosKeepTheseStagesOnlyWhatWasRejected)
{
    Machine first(clock, cloud.folder(), "DEV-1", QStringLiteral("local.folders"));
    Machine second(clock, cloud.folder(), "DEV-2", QStringLiteral("local.folders"));
    const sources::DedupAssetList here{folderPhoto("a"), folderPhoto("b"), folderPhoto("c"), folderPhoto("d")};
    const sources::DedupAssetList there{folderPhoto("a"), folderPhoto("b"), folderPhoto("c"), folderPhoto("d")};

    first.start(here);
    // A stack of three: keep a; b and c are rejected; d is no member.
    const sources::DedupAssetList stack{here[0], here[1], here[2]};
    first.store->setStackDecision(StackDecision::customKeep({"file:a"}), stack, {here[0]});
    Order rejected = first.store->pendingDeleteOrder();
    std::sort(rejected.begin(), rejected.end());
    ASSERT_EQ(rejected, (Order{"file:b", "file:c"}));
    first.flush();

    clock.advance(2s);
    second.start(there);
    Order staged = second.store->pendingDeleteOrder();
    std::sort(staged.begin(), staged.end());
    EXPECT_EQ(staged, rejected);
}


// Another real process holds the store folder (pq_decisions_store_holder,
// stopped with SIGSTOP) and, once it goes on, writes its own decisions into
// the file, as a commit does.
class DecisionsWhileTheStoreIsHeld : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (holder.isRunning()) {
            ::kill(holder.processId(), SIGKILL);
            ::kill(holder.processId(), SIGCONT);
            holder.waitForFinished(10000);
        }
    }
    void startHolder(const QStringList& arguments)
    {
        ASSERT_TRUE(holder.start(QStringLiteral(PQ_DECISIONS_STORE_HOLDER), arguments))
            << holder.errorString().toStdString();
        QByteArray said;
        while (!said.contains('\n') && holder.waitForReadyRead(30000))
            said += holder.readAllStandardOutput();
        ASSERT_EQ(said.trimmed(), QByteArray("held")) << holder.readAllStandardError().toStdString();
    }
    void goOn()
    {
        ASSERT_TRUE(test::continueOnceStopped(holder.processId()));
        ASSERT_TRUE(holder.waitForFinished(30000));
        ASSERT_EQ(holder.exitCode(), 0) << holder.readAllStandardError().toStdString();
    }
    QString root() const { return machine.folders.local.path(); }
    QString folder() const { return QFileInfo(machine.folders.localFile()).path(); }
    QStringList journals() const
    {
        return QDir(folder()).entryList({ReviewDecisionsJournal::filePrefix + u'*'}, QDir::Files, QDir::Name);
    }
    static PersistedAssetDecision decisionOf(const sources::DedupAssetRef& photo, int rating, double at)
    {
        PersistedAssetDecision decision = assetDecision("relpath:x", rating, 1, at, "DEV-2");
        decision.identity = DecisionIdentity::of(*photo, {});
        return decision;
    }

    platform::ManualClock clock;
    Machine machine{clock, storage::SyncedFolder(), "DEV-1", QStringLiteral("local.folders")};
    sources::DedupAssetRef a = folderPhoto("a");
    sources::DedupAssetRef b = folderPhoto("b");
    sources::DedupAssetRef c = folderPhoto("c");
    test::ChildProcess holder;
};

// Two saves wait for the other process, the second made before the first
// merged what that process wrote: neither writes over it, and what was
// decided meanwhile was journalled at once, until a save wrote it.
TEST_F(DecisionsWhileTheStoreIsHeld, SavesQueuedBehindTheWaitKeepWhatTheOtherProcessWrote)
{
    machine.start({a, b, c});
    QTemporaryDir work;
    const QString theirs = work.filePath(QStringLiteral("theirs.json"));
    ASSERT_TRUE(DecisionFolders::put(theirs, envelopeOf("local.folders", {decisionOf(c, -1, 1767225000)})));
    ASSERT_NO_FATAL_FAILURE(startHolder({root(), theirs, machine.folders.localFile()}));

    int saves = 0;
    const auto save = [&] {
        platform::spawn([](ReviewDecisionPersistence& persistence, int* saves) -> QCoro::Task<> {
            co_await persistence.saveNow();
            ++*saves;
        }(*machine.persistence, &saves), "save while held");
    };
    machine.store->keep(a, false);
    save();
    ASSERT_TRUE(test::processEventsUntil([&] { return storage::StoreFolderLock::isWaiting(root()); }));
    const std::shared_ptr<ReviewDecisionsJournal> journal = machine.persistence->journal();
    ASSERT_TRUE(journal);
    EXPECT_TRUE(test::processEventsUntil([&] { return journal->appends() == 1; }));
    machine.store->reject(b);
    save();
    EXPECT_TRUE(test::processEventsUntil([&] { return journal->appends() == 2; }));
    EXPECT_EQ(saves, 0);
    const ReviewDecisionsJournal::Parsed kept = ReviewDecisionsJournal::parse(test::readBytes(journal->ownPath()));
    EXPECT_FALSE(kept.damage);
    ASSERT_EQ(kept.entries.size(), 2u);
    ASSERT_EQ(kept.entries[0].assets.size(), 1u);
    EXPECT_EQ(kept.entries[0].assets[0].identity, DecisionIdentity::of(*a, {}));
    ASSERT_EQ(kept.entries[1].assets.size(), 1u);
    EXPECT_EQ(kept.entries[1].assets[0].identity, DecisionIdentity::of(*b, {}));
    EXPECT_EQ(kept.entries[1].assets[0].rating, -1);

    ASSERT_NO_FATAL_FAILURE(goOn());
    EXPECT_TRUE(test::processEventsUntil([&] {
        return saves == 2 && machine.store->rating(c->uri()) == Rating::Reject;
    })) << "the other process's decision was lost";
    EXPECT_EQ(machine.store->rating(a->uri()), Rating::Keep);
    EXPECT_EQ(machine.store->rating(b->uri()), Rating::Reject);
    const auto onDisk = DecisionFolders::read(machine.folders.localFile());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->assets.size(), 3u);

    // Once a save holds all it kept, the journal goes.
    machine.flush();
    EXPECT_TRUE(journal->ownPath().isEmpty());
    EXPECT_TRUE(journals().isEmpty()) << journals().join(u' ').toStdString();
}

// Journals that runs which ended left beside the file: their whole entries
// join the start, each on the photo it names; a torn last line is passed
// over; a line that does not check is used for nothing, and its journal is
// kept aside and told as a damaged file is.
TEST_F(DecisionsWhileTheStoreIsHeld, JournalsOfEndedRunsJoinTheStartAndADamagedOneIsKeptAsideAndTold)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    const auto entry = [](const PersistedAssetDecision& decision) {
        return ReviewDecisionsJournal::line(envelopeOf("local.folders", {decision}));
    };
    const QByteArray torn = entry(decisionOf(c, 0, 1767225000)).chopped(7);
    QByteArray spoilt = entry(decisionOf(b, -1, 1767225000));
    spoilt[spoilt.size() - 12] = spoilt[spoilt.size() - 12] == '1' ? '2' : '1';
    const QString whole = folder() + u'/' + ReviewDecisionsJournal::filePrefix + QStringLiteral("1-a");
    const QString damaged = folder() + u'/' + ReviewDecisionsJournal::filePrefix + QStringLiteral("2-b");
    ASSERT_TRUE(test::writeBytes(whole, entry(decisionOf(a, 0, 1767225000)) + torn));
    ASSERT_TRUE(test::writeBytes(damaged, spoilt + entry(decisionOf(c, 0, 1767225000))));

    machine.start({a, b, c});
    EXPECT_EQ(machine.store->rating(a->uri()), Rating::Keep);
    EXPECT_EQ(machine.store->rating(b->uri()), std::nullopt);
    EXPECT_EQ(machine.store->rating(c->uri()), Rating::Keep);
    EXPECT_EQ(machine.store->liveAssetDecisions().size(), 2u);

    const QStringList aside = QDir(folder()).entryList({QFileInfo(damaged).fileName() + QStringLiteral(".corrupt-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(damaged));
    const QString asidePath = folder() + u'/' + aside.front();
    const auto told = std::find_if(machine.problems.problems().begin(), machine.problems.problems().end(),
                                   [&](const storage::StoreProblems::Problem& problem) {
                                       return problem.kind == storage::StoreProblems::Kind::setAside
                                           && problem.file == asidePath;
                                   });
    ASSERT_NE(told, machine.problems.problems().end());
    EXPECT_TRUE(told->message.contains(QStringLiteral("line 1"))) << told->message.toStdString();
    EXPECT_TRUE(machine.persistence->decisionDependentHold());

    // Saved: the whole journal has done its work; the damaged one stays.
    machine.flush();
    EXPECT_FALSE(QFileInfo::exists(whole));
    EXPECT_TRUE(QFileInfo::exists(asidePath));
    const auto onDisk = DecisionFolders::read(machine.folders.localFile());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->assets.size(), 2u);
}

// Every way a journal line can be damaged, read by a start: each journal is
// told with the line and the reason, in the words the board has always
// used.
TEST_F(DecisionsWhileTheStoreIsHeld, EachDamageOfAJournalIsToldWithItsLineAndReason)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    const ReviewDecisionsEnvelope entry = envelopeOf("local.folders", {decisionOf(a, 0, 1767225000)});
    const QByteArray good = ReviewDecisionsJournal::line(entry);
    const QByteArray json = entry.encodedBytes();
    ASSERT_TRUE(json.contains("\"rating\":0,\"seq\":1,") && json.contains("\"seqCounter\":0,")) << json.toStdString();
    const auto spoilt = [&](const char* from, const char* to) {
        return checkedJournalLine(QByteArray(json).replace(from, to));
    };
    QByteArray badSum = good;
    badSum[good.indexOf(' ') + 1] = good[good.indexOf(' ') + 1] == 'f' ? 'e' : 'f';
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
        const char* kept;
    } cases[] = {
        {"no length and checksum", "nonsense\n", "line 1: no length and checksum",
         "0 photo decisions and 0 stack decisions"},
        {"a length that does not match", good + '5' + good, "line 2: its length does not match",
         "1 photo decision and 0 stack decisions"},
        {"a checksum that does not match", badSum, "line 1: its checksum does not match",
         "0 photo decisions and 0 stack decisions"},
        {"not JSON", checkedJournalLine("{\"assets\":[") + good, "line 1: not valid JSON",
         "1 photo decision and 0 stack decisions"},
        {"a rating beyond any rating", spoilt("\"rating\":0,", "\"rating\":2147483648,"),
         "line 1: assets[0].rating: out of range", "0 photo decisions and 0 stack decisions"},
        {"a negative sequence number", spoilt("\"seqCounter\":0,", "\"seqCounter\":-1,"),
         "line 1: seqCounter: negative sequence number", "0 photo decisions and 0 stack decisions"},
        {"a sequence number that is no number", spoilt("\"seq\":1,", "\"seq\":\"1\","),
         "line 1: assets[0].seq: expected an unsigned integer, got \"1\"", "0 photo decisions and 0 stack decisions"},
        {"no sequence counter", spoilt("\"seqCounter\":0,", ""), "line 1: seqCounter: missing",
         "0 photo decisions and 0 stack decisions"},
        {"what the shared reader refuses", spoilt("\"deviceId\":\"DEV\"", "\"deviceId\":7"),
         "line 1: deviceId: expected text, got number", "0 photo decisions and 0 stack decisions"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QString journal = folder() + u'/' + ReviewDecisionsJournal::filePrefix + QString::number(i + 1)
                              + QStringLiteral("-x");
        ASSERT_TRUE(test::writeBytes(journal, cases[i].bytes));
    }

    machine.start({a, b, c});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& row = cases[i];
        SCOPED_TRACE(row.name);
        const QString journal = folder() + u'/' + ReviewDecisionsJournal::filePrefix + QString::number(i + 1)
                              + QStringLiteral("-x");
        const QStringList aside = QDir(folder()).entryList({QFileInfo(journal).fileName() + QStringLiteral(".corrupt-*")});
        ASSERT_EQ(aside.size(), 1);
        const QString asidePath = folder() + u'/' + aside.front();
        const auto told = std::find_if(machine.problems.problems().begin(), machine.problems.problems().end(),
                                       [&](const storage::StoreProblems::Problem& problem) {
                                           return problem.file == asidePath;
                                       });
        ASSERT_NE(told, machine.problems.problems().end());
        EXPECT_EQ(told->message.toStdString(),
                  QStringLiteral("The review decisions kept in %1 while another process held your decisions were "
                                 "damaged (%2). The %3 that could be read were used; the damaged file is kept as %4. "
                                 "Check them before you commit photos.")
                      .arg(journal, QString::fromUtf8(row.reason), QString::fromUtf8(row.kept), asidePath)
                      .toStdString());
    }
}

} // namespace
} // namespace pq::decisions
