/*
 * Exercises the stores that keep review decisions in files: one file on this machine, a copy in a
 * synced folder, and the two handled as a pair. The tests put files into test folders, run a load
 * or a save to its end, and compare the result with what lies on disk. A manual clock supplies the
 * time, so stamps and delayed writes can be checked to the second. The last test also takes a live
 * decision store and the note of waiting holds through a read and a write.
 */
#include "decisions/dualreviewdecisionsstore.h"

#include <QDir>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include "decisions/decisionfilestest.h"
#include "decisions/filereviewdecisionsstore.h"
#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionsstoreerror.h"
#include "decisions/reviewdecisionstore.h"
#include "decisions/unseendecisionholds.h"
#include "session/texts/decisiontexts.h"
#include "storage/dedup/identitykeys.h"

namespace pq::decisions {
namespace {

namespace test = pq::test;
using testing::assetDecision;
using testing::DecisionFolders;
using testing::envelopeOf;

const QString kPhotos = QStringLiteral("apple.photos");

// machine is built from clock and cloud and must be declared after both, since members are
// initialised in the order of their declaration. Its stores then follow the clock that a test
// moves by hand.
class DecisionFileStores : public ::testing::Test {
protected:
    test::CloudFolder cloud;
    platform::ManualClock clock;
    DecisionFolders machine{clock, cloud.folder()};

    QString cloudFile() const { return DecisionFolders::cloudFile(cloud); }
};

TEST_F(DecisionFileStores, RefusedFilesNameWhatIsWrong)
{
    struct Case {
        const char* name;
        std::string source;
        std::int64_t version;
        ReviewDecisionsStoreError::Case expected;
        const char* message;
    };
    // The last row is wrong in both ways and must report the source, so the source is checked
    // before the version.
    const Case cases[] = {
        {"other source", "local.folders", 1, ReviewDecisionsStoreError::Case::sourceMismatch,
         "Review decisions source mismatch (expected apple.photos, found local.folders)."},
        {"other version", "apple.photos", 2, ReviewDecisionsStoreError::Case::incompatibleSchema,
         "Review decisions schema 2 is not supported (need 1)."},
        {"both: the source first", "local.folders", 2, ReviewDecisionsStoreError::Case::sourceMismatch,
         "Review decisions source mismatch (expected apple.photos, found local.folders)."},
    };
    const auto file = FileReviewDecisionsStore::make(kPhotos, machine.environment, machine.local.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = envelopeOf(c.source, {assetDecision("cloud:A", -1, 1, 100)}, c.version);
        // Written past the store, because save() would stamp the right source and version over the
        // wrong ones.
        ASSERT_TRUE(DecisionFolders::put(machine.localFile(), written));
        auto loaded = test::run(file->load());
        ASSERT_TRUE(loaded.failed());
        try {
            loaded.rethrow();
        } catch (const ReviewDecisionsStoreError& error) {
            EXPECT_EQ(error.errorCase(), c.expected);
            if (c.expected == ReviewDecisionsStoreError::Case::sourceMismatch) {
                EXPECT_EQ(error.expected(), kPhotos);
                EXPECT_EQ(error.found(), QString::fromStdString(c.source));
            } else {
                EXPECT_EQ(error.foundSchemaVersion(), c.version);
                EXPECT_EQ(error.neededSchemaVersion(), ReviewDecisionsEnvelope::currentSchemaVersion);
            }
            // Worded by the session's texts, which this process links.
            EXPECT_STREQ(error.what(), c.message);
            EXPECT_EQ(session::refusedFileWords(error.details()).toStdString(), c.message);
        }
        EXPECT_EQ(file->lastLoadOutcome(), FileReviewDecisionsStore::LoadOutcome::failed);
        // The file store leaves a refused file alone.
        EXPECT_EQ(DecisionFolders::read(machine.localFile()), written);
    }
}

TEST_F(DecisionFileStores, SavingStampsVersionSourceAndTime)
{
    const auto file = FileReviewDecisionsStore::make(kPhotos, machine.environment, machine.local.path());
    auto blank = envelopeOf("", {assetDecision("cloud:A", -1, 1, 100)}, 0);
    ASSERT_FALSE(test::run(file->save(blank)).failed());
    const auto stored = DecisionFolders::read(machine.localFile());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->schemaVersion, 1);
    EXPECT_EQ(stored->sourceId, "apple.photos");
    // The time is the clock's and not the envelope's, so whatever date a caller leaves in it is
    // replaced on saving.
    EXPECT_EQ(stored->updatedAt.seconds, clock.wallSecondsSince1970());
    EXPECT_EQ(stored->assets, blank.assets);
    auto loaded = test::run(file->load());
    ASSERT_FALSE(loaded.failed()) << loaded.message();
    EXPECT_EQ(**loaded.value, *stored);
    EXPECT_EQ(file->lastLoadOutcome(), FileReviewDecisionsStore::LoadOutcome::loaded);
}

// The three blocks share the same folders and build on what the one before left there. Each makes
// a new dual store, so its load has to read the files and cannot answer from memory.
TEST_F(DecisionFileStores, DualLoadReconcilesTheCopies)
{
    const auto here = envelopeOf("apple.photos", {assetDecision("cloud:A", -1, 1, 100)});
    const auto there = envelopeOf("apple.photos", {assetDecision("cloud:B", 0, 1, 200, "OTHER")});
    // Version 2 is one above the version read here. Its decision on cloud:C has no partner and
    // would survive a merge, so its absence from the result shows that the file was not used.
    const auto newer = envelopeOf("apple.photos", {assetDecision("cloud:C", 1, 1, 300)}, 2);

    {
        SCOPED_TRACE("a cloud copy of another version is not used, and kept aside whole");
        ASSERT_TRUE(DecisionFolders::put(machine.localFile(), here));
        ASSERT_TRUE(DecisionFolders::put(cloudFile(), newer));
        const auto dual = machine.makeDual();
        auto loaded = test::run(dual->load());
        ASSERT_FALSE(loaded.failed()) << loaded.message();
        EXPECT_EQ(**loaded.value, here);
        EXPECT_EQ(DecisionFolders::read(machine.localFile()), here);
        EXPECT_FALSE(QFileInfo::exists(cloudFile()));
        // The file is readable and merely of another version, so damaged is false. It is moved and
        // not deleted, which keeps its decisions for a system that knows version 2.
        const std::optional<DualReviewDecisionsStore::CloudAside> aside = dual->takeCloudAside();
        ASSERT_TRUE(aside);
        EXPECT_FALSE(aside->damaged);
        EXPECT_EQ(DecisionFolders::read(aside->asidePath), newer);
        EXPECT_FALSE(dual->cloudProblem());
    }
    {
        SCOPED_TRACE("a cloud copy alone is copied here");
        QFile::remove(machine.localFile());
        ASSERT_TRUE(DecisionFolders::put(cloudFile(), there));
        auto loaded = test::run(machine.makeDual()->load());
        ASSERT_FALSE(loaded.failed()) << loaded.message();
        EXPECT_EQ((*loaded.value)->assets, there.assets);
        ASSERT_TRUE(DecisionFolders::read(machine.localFile()));
        EXPECT_EQ(DecisionFolders::read(machine.localFile())->assets, there.assets);
    }
    {
        SCOPED_TRACE("two valid copies are merged and written to both");
        // The cloud file still holds the copy from the block above, so this gives two valid files
        // with one different decision each.
        ASSERT_TRUE(DecisionFolders::put(machine.localFile(), here));
        auto loaded = test::run(machine.makeDual()->load());
        ASSERT_FALSE(loaded.failed()) << loaded.message();
        const auto merged = mergeReviewDecisionEnvelopes(here, there);
        EXPECT_EQ((*loaded.value)->assets, merged.assets);
        EXPECT_EQ(DecisionFolders::read(machine.localFile())->assets, merged.assets);
        EXPECT_EQ(DecisionFolders::read(cloudFile())->assets, merged.assets);
    }
}

// What is salvaged from a damaged local file is in no file once that file
// is moved aside: the load writes it here, or leaves it to the caller's
// next save, never counts it as written.
TEST_F(DecisionFileStores, WhatIsSalvagedIsWrittenAgain)
{
    const auto stored =
        envelopeOf("apple.photos", {assetDecision("cloud:A", 1, 1, 100), assetDecision("cloud:B", 1, 2, 200)});
    struct Case {
        const char* name;
        std::optional<ReviewDecisionsEnvelope> synced;
    };
    // In the second row a merge changes nothing, because the synced copy already equals what is
    // salvaged. A store that wrote only on a change would then leave this machine without its
    // file, yet take it as written.
    const Case cases[] = {
        {"no synced copy", std::nullopt},
        {"a synced copy holding the same decisions", stored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(cloudFile());
        if (c.synced) {
            ASSERT_TRUE(DecisionFolders::put(cloudFile(), *c.synced));
        }
        // Cutting off the last character removes the closing brace: the text is no longer valid
        // JSON, but both entries are still complete in it.
        ASSERT_TRUE(test::writeBytes(machine.localFile(), QByteArray::fromStdString(stored.encoded()).chopped(1)));
        const auto dual = machine.makeDual();
        auto loaded = test::run(dual->load());
        ASSERT_FALSE(loaded.failed()) << loaded.message();
        ASSERT_TRUE(*loaded.value);
        EXPECT_EQ((*loaded.value)->assets, stored.assets);
        ASSERT_TRUE(dual->takeSalvage());
        const std::optional<ReviewDecisionsEnvelope> here = DecisionFolders::read(machine.localFile());
        // Two outcomes are accepted: the decisions are in the local file again, or the store
        // reports that its copies are not current, so that the next save must write them.
        const bool written = here && here->assets == stored.assets;
        EXPECT_TRUE(written || !dual->copiesCurrentAfterLoad()) << "the salvaged decisions are in no file";
    }
}

// A Qt message handler is a plain function that cannot capture anything, so it reaches the list
// through this pointer. While it is null, lines are not kept.
QStringList* g_decisionLines = nullptr;

void keepDecisionLines(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (g_decisionLines && context.category && QByteArray(context.category) == "pq.decisions")
        g_decisionLines->append(message);
}

// A synced copy is untrusted input: entries this system could not have
// written are dropped when it is read, with a log line, and never reach the
// merge or either file; the sound entries of the same file still count.
TEST_F(DecisionFileStores, UnsoundEntriesOfASyncedCopyAreDroppedNotMerged)
{
    const std::string longValue(storage::longestKeyValue + 1, 'x');
    // One unsound member, the cloud id with a slash, is enough to drop the whole stack, although
    // cloud:C beside it is sound.
    PersistedStackRecord forgedStack;
    forgedStack.decision.kind = StackDecision::Kind::keepAll;
    forgedStack.memberIdentities = {DecisionIdentity{{"cloud:a/b"}}, DecisionIdentity{{"cloud:C"}}};
    forgedStack.updatedAt = kit::Date{150};
    forgedStack.updatedByDeviceId = "OTHER";
    const auto here = envelopeOf("apple.photos", {assetDecision("cloud:A", -1, 1, 100)});
    // Entries 0 and 6 are sound, and the five between them break one rule each. A slash is refused
    // by its place: it is wrong in a cloud id or a device id but belongs in a path.
    auto there = envelopeOf("apple.photos",
                            {
                                assetDecision("cloud:B", 0, 1, 200, "OTHER"),        // sound
                                assetDecision("cloud:D", 2, 2, 200, "OTHER"),        // a rating above 1
                                assetDecision("cloud:E", -7, 3, 200, "OTHER"),       // a rating below -1
                                assetDecision("cloud:F/../G", -1, 4, 200, "OTHER"),  // a cloud id with "/"
                                assetDecision("local:" + longValue, -1, 5, 200, "OTHER"),
                                assetDecision("cloud:H", -1, 6, 200, "../../OTHER"), // a device id with "/"
                                assetDecision("path:/card/DCIM/a.jpg", -1, 7, 200, "OTHER"), // sound: a path
                            });
    there.stacks = {forgedStack};
    ASSERT_TRUE(DecisionFolders::put(machine.localFile(), here));
    ASSERT_TRUE(DecisionFolders::put(cloudFile(), there));

    QStringList logged;
    // The pointer is set before the handler goes in and cleared after the previous one is back,
    // because the list is local to this test. No ASSERT may stand in between: on failure it
    // returns at once and would leave the handler installed with a dangling pointer.
    g_decisionLines = &logged;
    const QtMessageHandler previous = qInstallMessageHandler(keepDecisionLines);
    auto loaded = test::run(machine.makeDual()->load());
    qInstallMessageHandler(previous);
    g_decisionLines = nullptr;

    ASSERT_FALSE(loaded.failed()) << loaded.message();
    auto sound = there;
    // The expected result is a merge with the sound entries alone, in their old order, so the
    // dropping has to come before the merge.
    sound.assets = {there.assets[0], there.assets[6]};
    sound.stacks.clear();
    const auto merged = mergeReviewDecisionEnvelopes(here, sound);
    EXPECT_EQ((*loaded.value)->assets, merged.assets);
    EXPECT_TRUE((*loaded.value)->stacks.empty());
    EXPECT_EQ(DecisionFolders::read(machine.localFile())->assets, merged.assets);
    EXPECT_EQ(DecisionFolders::read(cloudFile())->assets, merged.assets);
    // One line for the whole file, not one for each entry: five assets and one stack make 6.
    EXPECT_EQ(logged, QStringList{QStringLiteral("Review decisions entries dropped at load: 6 unsound")});
}

TEST_F(DecisionFileStores, UnusableLocalFileIsKeptAsideAndTheCloudCopyStandsIn)
{
    const auto there = envelopeOf("apple.photos", {assetDecision("cloud:B", -1, 1, 200, "OTHER")});
    struct Case {
        const char* name;
        QByteArray local;
    };
    const Case cases[] = {
        {"damaged", QByteArray("{\"schemaVersion\": 1, \"sourceId")},
        {"newer version", QByteArray::fromStdString(envelopeOf("apple.photos", {}, 2).encoded())},
        {"other source", QByteArray::fromStdString(envelopeOf("local.folders", {}).encoded())},
    };
    // Runs on across the rows: files set aside earlier must stay, so the count goes 1, 2, 3.
    int aside = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::writeBytes(machine.localFile(), c.local));
        ASSERT_TRUE(DecisionFolders::put(cloudFile(), there));
        auto loaded = test::run(machine.makeDual()->load());
        ASSERT_FALSE(loaded.failed()) << loaded.message();
        ASSERT_TRUE(*loaded.value);
        EXPECT_EQ((*loaded.value)->assets, there.assets);
        EXPECT_EQ(machine.setAsideCount(), ++aside);
        EXPECT_EQ(DecisionFolders::read(cloudFile()), there);
        EXPECT_EQ(DecisionFolders::read(machine.localFile())->assets, there.assets);
        // The stamps of the aside files are whole seconds: the next one needs a new second.
        clock.advance(std::chrono::seconds(1));
    }
}

// Two limits work together. Each schedule restarts a quiet time of 8 s, but the write comes at the
// latest 20 s after the first schedule that still waits, so steady changes cannot put it off
// without end.
TEST_F(DecisionFileStores, CloudWriteWaitsForQuietButNotForever)
{
    const auto dual = machine.makeDual();
    ASSERT_TRUE(dual->usesICloud());
    const auto start = clock.now();
    auto schedule = [&](int value) {
        dual->scheduleCloudWrite(envelopeOf("apple.photos", {assetDecision("cloud:A", -1, value, value)}));
    };
    auto advanceTo = [&](std::chrono::seconds at) { clock.advance(start + at - clock.now()); };
    // Pending work is settled first, so that 0 means nothing was written and not that a write is
    // still under way. No schedule uses 0 as its value.
    auto cloudSeq = [&]() -> std::uint64_t {
        test::settle();
        const auto stored = DecisionFolders::read(cloudFile());
        return stored ? stored->assets.at(0).seq : 0;
    };

    // Three schedules 5 s apart: one write, 8 s after the third.
    for (int i = 0; i < 3; ++i) {
        advanceTo(std::chrono::seconds(5 * i));
        schedule(i + 1);
    }
    advanceTo(std::chrono::seconds(17));
    // The schedules came at 0, 5 and 10 s, so the quiet time ends at 10 + 8 = 18 s and at 17 s
    // there must be no file.
    EXPECT_EQ(cloudSeq(), 0u);
    advanceTo(std::chrono::seconds(18));
    ASSERT_TRUE(test::processEventsUntil([&] { return cloudSeq() == 3; }));

    // Schedules every 5 s without end: written 20 s after the first.
    for (int i = 0; i < 4; ++i) {
        // Schedules at 30, 35, 40 and 45 s. The quiet time would end at 53 s, but 30 + 20 = 50 s
        // comes first, and the newest envelope, number 13, is the one written.
        advanceTo(std::chrono::seconds(30 + 5 * i));
        schedule(10 + i);
    }
    advanceTo(std::chrono::seconds(49));
    EXPECT_EQ(cloudSeq(), 3u);
    advanceTo(std::chrono::seconds(50));
    ASSERT_TRUE(test::processEventsUntil([&] { return cloudSeq() == 13; }));
}

// Every form of the decisions folder's files the system ever wrote (the
// decisions file has had one schema version) reads, and is written back in
// the same bytes: by the file store, and by the persistence through a live
// store whose photos are not listed yet (every decision parked).
TEST_F(DecisionFileStores, EveryFormWrittenReadsAndWritesBackTheSame)
{
    struct Case {
        const char* fixture;
        const char* sourceId;
        const char* deviceId;
        // The file's "updatedAt": the clock of the writes that follow.
        double writtenAt;
    };
    const Case cases[] = {
        {"review-decisions-v1-photos.json", "apple.photos", "MAC-1", 1767463201},
        {"review-decisions-v1-folders.json", "local.folders", "DESKTOP", 1767520805},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QByteArray fixture =
            test::readBytes(QStringLiteral(PQ_TEST_DATA_DIR "/decisions/") + QString::fromLatin1(c.fixture));
        ASSERT_FALSE(fixture.isEmpty());
        const QString sourceId = QString::fromLatin1(c.sourceId);
        DecisionFolders folders(clock, storage::SyncedFolder(), sourceId);
        // A save stamps the clock's time, so the clock must stand at the file's own "updatedAt"
        // for the bytes to come out equal.
        clock.setWallNow(platform::WallTime(std::chrono::seconds(static_cast<std::int64_t>(c.writtenAt))));

        ASSERT_TRUE(test::writeBytes(folders.localFile(), fixture));
        const auto file = FileReviewDecisionsStore::make(sourceId, folders.environment, folders.local.path());
        auto loaded = test::run(file->load());
        ASSERT_FALSE(loaded.failed()) << loaded.message();
        ASSERT_TRUE(*loaded.value);
        const ReviewDecisionsEnvelope read = **loaded.value;
        EXPECT_EQ(read.schemaVersion, 1);
        EXPECT_FALSE(read.assets.empty());
        ASSERT_FALSE(test::run(file->save(read)).failed());
        EXPECT_EQ(test::readBytes(folders.localFile()).toStdString(), fixture.toStdString()) << "the file store";

        // Puts the original bytes back, so the persistence starts from the fixture and not from
        // the file store's output.
        ASSERT_TRUE(test::writeBytes(folders.localFile(), fixture));
        // The device id and source id are part of the file, so the live store needs the fixture's
        // own to write the same bytes.
        auto store = std::make_shared<ReviewDecisionStore>(c.deviceId, clock);
        store->setSourceId(c.sourceId);
        const auto persistence = ReviewDecisionPersistence::make(store, folders.makeDual(), clock);
        // With an empty asset list no decision finds its photo. The load must still count as done
        // and raise no hold, and saveNow() must write the parked decisions too, or the file would
        // lose them.
        ASSERT_TRUE(test::run(persistence->applyCloudIdentity(sources::DedupAssetList{}, {}, {})).finished);
        ASSERT_TRUE(persistence->didLoadFromDisk());
        EXPECT_FALSE(persistence->decisionDependentHold());
        ASSERT_TRUE(test::run(persistence->saveNow()).finished);
        EXPECT_EQ(test::readBytes(folders.localFile()).toStdString(), fixture.toStdString()) << "the persistence";
    }

    // The note of what waits for the user, written back as it was read.
    QTemporaryDir folder;
    const QByteArray note = test::readBytes(QStringLiteral(PQ_TEST_DATA_DIR "/decisions/unseen-decision-holds-v1.json"));
    ASSERT_FALSE(note.isEmpty());
    ASSERT_TRUE(test::writeBytes(QDir(folder.path()).filePath(UnseenDecisionHolds::fileName), note));
    UnseenDecisionHolds holds(folder.path(), QString());
    const std::vector<UnseenDecisionHolds::Hold> noted = holds.read();
    ASSERT_EQ(noted.size(), 2u);
    EXPECT_FALSE(noted[0].aside.isEmpty());
    EXPECT_TRUE(noted[1].aside.isEmpty());
    EXPECT_FALSE(noted[0].unreadable || noted[1].unreadable);
    // Putting a hold that is already noted writes the note again; it must neither add a third
    // entry nor change the order.
    holds.put(noted.back());
    EXPECT_EQ(test::readBytes(holds.filePath()).toStdString(), note.toStdString());
}

} // namespace
} // namespace pq::decisions
