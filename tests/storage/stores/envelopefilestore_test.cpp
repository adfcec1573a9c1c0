/*
 * Runs the envelope store over real files in temporary folders, with the test codec's notes as the
 * payload, both as a plain local store and as a store inside a synced folder. The fixture owns the
 * folders, a manual clock and the cloud monitor, and hands them to the stores through one
 * environment, so stores in the same test see the same time and monitor state. Store calls are
 * asynchronous: test::run takes one to its end and returns its outcome, while test::start begins
 * one and lets a test queue more behind it. The tests then compare that outcome, a value or a kept
 * exception, with the files left on disk.
 */
#include "storage/stores/envelopefilestore.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/core/atomicfile.h"
#include "platform/core/manualclock.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/cloud/ubiquitouscontainer.h"
#include "storage/stores/noteenvelope.h"
#include "storage/support/storagetest.h"

namespace pq::storage {
namespace {

namespace test = pq::test;

using namespace std::chrono_literals;
using notetest::NoteCodec;
using notetest::NoteEnvelope;
using notetest::notes;
using NoteFileStore = EnvelopeFileStore<NoteCodec>;

// Spelled out again as the folder name in both paths below, so a change here has to be made there
// too.
const QString kSource = QStringLiteral("apple.photos");

class FileStore : public testing::Test {
protected:
    void SetUp() override
    {
        // The environment is built from the clock alone. The cloud parts have to be set before a
        // test builds its stores, which are given the environment on construction.
        environment.syncedFolder = cloud.folder();
        environment.monitor = &monitor;
        QDir().mkpath(localFolder());
    }

    QString localFolder() const { return local.path() + QStringLiteral("/Cache/apple.photos"); }
    QString localPath() const { return localFolder() + QStringLiteral("/notes.json"); }
    QString cloudPath() const { return cloud.path("Pelloquintar/Cache/apple.photos/notes.json"); }

    std::shared_ptr<NoteFileStore> localStore()
    {
        return std::make_shared<NoteFileStore>(kSource, localPath(), FileStoreOptions{}, environment);
    }
    std::shared_ptr<NoteFileStore> cloudStore()
    {
        // Some tests plant a pipe or a link at this path before any save, and that needs the
        // parent folder to exist.
        QDir().mkpath(QFileInfo(cloudPath()).path());
        return std::make_shared<NoteFileStore>(kSource, cloudPath(), FileStoreOptions::inCloud(),
                                               environment);
    }

    // Order matters here: the monitor and the environment take the folder and the clock when
    // constructed, and destruction in reverse keeps those two alive until their users have gone.
    test::CloudFolder cloud;
    QTemporaryDir local;
    platform::ManualClock clock;
    UbiquitousCacheMonitor monitor{clock, cloud.folder()};
    StoreEnvironment environment{clock};
};

TEST_F(FileStore, FlagsFollowTheOptions)
{
    const auto plain = localStore();
    EXPECT_FALSE(plain->usesICloud());
    EXPECT_FALSE(plain->ubiquityAware());
    const auto inCloud = cloudStore();
    EXPECT_TRUE(inCloud->usesICloud());
    EXPECT_TRUE(inCloud->ubiquityAware());
    // Awareness alone does not make a store a cloud store, whereas inCloud() turns both flags on.
    FileStoreOptions awareOptions;
    awareOptions.ubiquityAware = true;
    const NoteFileStore aware(kSource, localPath(), awareOptions, environment);
    EXPECT_FALSE(aware.usesICloud());
    EXPECT_TRUE(aware.ubiquityAware());
    EXPECT_EQ(plain->fileURL(), QDir::cleanPath(localPath()));
}

TEST_F(FileStore, NoFileIsNoEnvelopeAndASaveReadsBackStamped)
{
    for (const auto& store : {localStore(), cloudStore()}) {
        auto missing = test::run(store->load());
        EXPECT_TRUE(missing.gaveNothing()) << missing.message();

        // Moves time away from the clock's start, so a stamp taken from any earlier moment would
        // fail the check below. The clock is shared by both passes, so the second saves 180 s
        // after the start.
        clock.advance(90s);
        // Another source and no stamp: the save writes the store's own.
        auto saved = test::run(store->save(notes(QString(), {{"a", {1, 5}}})));
        ASSERT_FALSE(saved.failed()) << saved.message();
        EXPECT_TRUE(platform::temporaryFilesOf(store->fileURL()).isEmpty());
        auto loaded = test::run(store->load());
        ASSERT_FALSE(loaded.failed());
        // Two levels: the outcome may hold no value, and the load's own result may be an empty
        // optional.
        ASSERT_TRUE(loaded.value && *loaded.value);
        const NoteEnvelope& e = **loaded.value;
        EXPECT_EQ(e.sourceId, kSource);
        // The clock has not moved since the save, so its present reading, cut to whole seconds, is
        // the stamp the file should carry.
        EXPECT_EQ(e.updatedAt, std::chrono::duration_cast<std::chrono::seconds>(
                                   clock.wallNow().time_since_epoch()).count());
        EXPECT_EQ(e.notes.at("a"), (notetest::Note{1, 5}));
    }
}

TEST_F(FileStore, FilesThatCannotBeUsedFailLocallyAndCountAsMissingInTheCloudUnlessUndecodable)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> plant;
        // Local store: the error; cloud store: missing (true) or the error.
        UnreadableStoreFileError::Reason reason;
        bool cloudMissing;
    };
    // Three cases stop before any content is decoded, two fail in decoding. The local store
    // reports all five; the cloud store treats the first three as no file but still fails on the
    // last two, so damaged content is not mistaken for absence. The pipe has no writer, so a plain
    // blocking open for reading would hang the test. The large file is one byte over the read
    // limit.
    const Case cases[] = {
        {"folder", [](const QString& p) { QDir().mkpath(p); }, UnreadableStoreFileError::Reason::unreadable, true},
        {"fifo", [](const QString& p) { ::mkfifo(QFile::encodeName(p).constData(), 0666); },
         UnreadableStoreFileError::Reason::unreadable, true},
        {"too large", [](const QString& p) {
             // Sparse: measured, never read.
             test::writeBytes(p, "{}");
             ::truncate(QFile::encodeName(p).constData(), UbiquitousContainer::maximumReadSize + 1);
         },
         UnreadableStoreFileError::Reason::unreadable, true},
        {"not json", [](const QString& p) { test::writeBytes(p, "{\"sourceId\": "); },
         UnreadableStoreFileError::Reason::undecodable, false},
        {"wrong shape", [](const QString& p) { test::writeBytes(p, "[1,2,3]"); },
         UnreadableStoreFileError::Reason::undecodable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a file, a pipe or a folder. QFile::remove does not take a
        // folder away, so the recursive removal follows for that case.
        QFile::remove(localPath());
        QFile::remove(cloudPath());
        QDir(localPath()).removeRecursively();
        QDir(cloudPath()).removeRecursively();
        // The stores come before the planting because cloudStore() makes the folder that the cloud
        // file is planted in.
        const auto localOne = localStore();
        const auto cloudOne = cloudStore();
        c.plant(localPath());
        c.plant(cloudPath());

        auto local = test::run(localOne->load());
        ASSERT_TRUE(local.failed());
        // Caught by hand to look at the error's fields. An exception of another type leaves the
        // test body and is reported by the framework as a failure.
        try {
            local.rethrow();
        } catch (const UnreadableStoreFileError& error) {
            EXPECT_EQ(error.reason(), c.reason);
            EXPECT_EQ(error.path(), localOne->fileURL());
        }

        auto inCloud = test::run(cloudOne->load());
        EXPECT_EQ(inCloud.failed(), !c.cloudMissing);
        if (c.cloudMissing) {
            EXPECT_TRUE(inCloud.gaveNothing()) << inCloud.message();
        }
    }
}

TEST_F(FileStore, AnotherSourcesFileIsRefusedByTheCodec)
{
    // A complete envelope with no notes, so decoding succeeds and the refusal comes from the
    // codec's source check.
    ASSERT_TRUE(test::writeBytes(localPath(), NoteCodec::encode(notes(QStringLiteral("local.folders"), {}))));
    auto loaded = test::run(localStore()->load());
    ASSERT_TRUE(loaded.failed());
    EXPECT_THROW(loaded.rethrow(), notetest::NoteSourceMismatch);
}

TEST_F(FileStore, ALinkInTheContainerIsNoFile)
{
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath("notes.json");
    // The target is valid and has the right source, so a store that followed the link would return
    // its note "x" instead of nothing.
    ASSERT_TRUE(test::writeBytes(outside, NoteCodec::encode(notes(kSource, {{"x", {1, 1}}}))));
    const auto store = cloudStore();
    ASSERT_TRUE(QFile::link(outside, cloudPath()));
    auto loaded = test::run(store->load());
    EXPECT_TRUE(loaded.gaveNothing()) << loaded.message();
}

// The real file system, except that the process "dies" at the rename.
struct ProcessDied {};
class DiesAtRename : public platform::FileOps {
public:
    int rename(const char*, const char*) override { throw ProcessDied{}; }
};

TEST_F(FileStore, ACrashBetweenWriteAndRenameLeavesTheOldFileWhole)
{
    const auto store = localStore();
    ASSERT_FALSE(test::run(store->save(notes(kSource, {{"old", {1, 1}}}))).failed());
    // Kept as raw bytes, so even a rewrite with equal notes but a different stamp would show.
    const QByteArray before = test::readBytes(localPath());

    DiesAtRename dies;
    // A copy, so the first store and the fixture's environment keep their ordinary file
    // operations.
    StoreEnvironment dying = environment;
    dying.fileOps = &dies;
    const auto crashing = std::make_shared<NoteFileStore>(kSource, localPath(), FileStoreOptions{}, dying);
    auto crashed = test::run(crashing->save(notes(kSource, {{"new", {2, 2}}})));
    ASSERT_TRUE(crashed.failed());
    EXPECT_THROW(crashed.rethrow(), ProcessDied);
    EXPECT_EQ(test::readBytes(localPath()), before);
    // The leftover shows that the write had begun before the rename threw, and that the failure
    // did not clean it up.
    EXPECT_FALSE(platform::temporaryFilesOf(localPath()).isEmpty());

    // The leftover is never read and the next save replaces it.
    auto loaded = test::run(store->load());
    ASSERT_TRUE(loaded.value && *loaded.value);
    EXPECT_TRUE((*loaded.value)->notes.count("old"));
    ASSERT_FALSE(test::run(store->save(notes(kSource, {{"next", {3, 3}}}))).failed());
    EXPECT_TRUE(platform::temporaryFilesOf(localPath()).isEmpty());
}

TEST_F(FileStore, TheMonitorsPlaceCountsOnlyInTheStoresOwnFolder)
{
    const auto store = cloudStore();
    // Only a file of another source carries the name.
    const QString other = cloud.path("Pelloquintar/Cache/local.folders/dedup-cache.json");
    ASSERT_TRUE(test::writeBytes(other, "{}"));
    const auto dedup = std::make_shared<NoteFileStore>(
        kSource, cloud.path("Pelloquintar/Cache/apple.photos/dedup-cache.json"), FileStoreOptions::inCloud(),
        environment);
    // Comes first so that the gathering is complete: the empty answer below is then due to the
    // file's folder, not to a search still under way.
    ASSERT_FALSE(test::run(dedup->prepareUbiquitousFile()).failed());
    EXPECT_TRUE(monitor.gatheringComplete());
    EXPECT_TRUE(test::run(dedup->monitoredFileURL()).gaveNothing());

    const QString own = cloud.path("Pelloquintar/Cache/apple.photos/dedup-cache.json");
    ASSERT_TRUE(test::writeBytes(own, "{}"));
    // With the other source's file gone, just the store's own file carries the name when the
    // monitor takes in its results again.
    ASSERT_TRUE(QFile::remove(other));
    monitor.processResults(false);
    EXPECT_EQ(*test::run(dedup->monitoredFileURL()).value, std::optional<QString>(own));
    // A local store never asks.
    EXPECT_TRUE(test::run(localStore()->monitoredFileURL()).gaveNothing());
}

TEST_F(FileStore, UnusableFilesAreSetAsideUnderAStampedName)
{
    const auto store = localStore();
    ASSERT_TRUE(test::writeBytes(localPath(), "garbage"));
    auto first = test::run(store->setAsideUnusableFile());
    ASSERT_FALSE(first.failed());
    EXPECT_EQ(*first.value, localPath() + ".corrupt-20260101T000000Z");
    EXPECT_EQ(test::readBytes(*first.value), "garbage");
    EXPECT_FALSE(QFileInfo::exists(localPath()));

    // The clock has not moved, so this file gets the same stamp as the first. The "-2" keeps it
    // from replacing the one already set aside.
    ASSERT_TRUE(test::writeBytes(localPath(), "more garbage"));
    auto second = test::run(store->setAsideUnusableFile());
    EXPECT_EQ(*second.value, localPath() + ".corrupt-20260101T000000Z-2");

    // The second call moved the file away, so there is nothing at the path; that is a failure
    // here, unlike in remove().
    auto nothing = test::run(store->setAsideUnusableFile());
    EXPECT_TRUE(nothing.failed());
}

TEST_F(FileStore, RemovingIgnoresAMissingFile)
{
    for (const auto& store : {localStore(), cloudStore()}) {
        ASSERT_FALSE(test::run(store->save(notes(kSource, {}))).failed());
        ASSERT_FALSE(test::run(store->remove()).failed());
        EXPECT_FALSE(QFileInfo::exists(store->fileURL()));
        EXPECT_FALSE(test::run(store->remove()).failed());
    }
}

TEST_F(FileStore, OperationsRunInCallOrder)
{
    const auto store = localStore();
    // Sized up front: each element is handed to a pending save, and growing the vector would move
    // them.
    std::vector<test::Outcome<void>> saves(20);
    for (int i = 0; i < 20; ++i)
        test::start(store->save(notes(kSource, {{"n", {i, i}}})), saves[i]);
    test::Outcome<std::optional<NoteEnvelope>> loaded;
    test::start(store->load(), loaded);
    // Waits for the load alone. As it was started last, the saves must have finished by then, and
    // the loop below checks that they did.
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return loaded.finished; }));
    for (const auto& s : saves)
        EXPECT_TRUE(s.finished && !s.failed());
    ASSERT_TRUE(loaded.value && *loaded.value);
    // Saves write 0 to 19 in turn, so 19 shows that the load came after the last one.
    EXPECT_EQ((*loaded.value)->notes.at("n").value, 19);
}

// The note that the caller took a load in waits only for the saves ahead of
// it: on an idle store it ends within the call, leaving no turn that could
// resume a save queued behind it after its caller is gone.
TEST_F(FileStore, TheTakenInNoteEndsAtOnceOnAnIdleStoreAndWaitsItsTurnOtherwise)
{
    const auto store = localStore();
    test::Outcome<void> idle;
    test::start(store->noteTakenIn(1), idle);
    // Checked before any events are processed, so the note must have ended inside the call itself.
    EXPECT_TRUE(idle.finished && !idle.failed());

    test::Outcome<void> save;
    test::Outcome<void> noted;
    test::start(store->save(notes(kSource, {{"n", {1, 1}}})), save);
    test::start(store->noteTakenIn(2), noted);
    // No events have run since the save was started, so the note is still queued behind it.
    EXPECT_FALSE(noted.finished);
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return noted.finished; }));
    EXPECT_TRUE(save.finished && !save.failed());
}

} // namespace
} // namespace pq::storage
