/*
 * Checks how duplicate-analysis results are kept in a local JSON file and mirrored to a synced
 * folder: loading, merging, source checks, the delayed synced write and a synced folder that
 * appears late. The fixture places both files in temporary folders and drives time with a manual
 * clock, so stamps and delays can be compared exactly. Tests put envelopes straight into the files
 * or save them through a store, run the load or save to its end, then read the files back. Log
 * lines are gathered through a global pointer that must be set while the message handler is
 * installed and cleared afterwards.
 */
#include "storage/dedupstore/dualdedupresultstore.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include "platform/core/apppaths.h"
#include "platform/core/manualclock.h"
#include "storage/cloud/dedupresultstoreerror.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/support/storagetest.h"

namespace pq::storage {
namespace {

namespace test = pq::test;
using namespace std::chrono_literals;

constexpr double kJan1 = 1767225600; // 2026-01-01T00:00:00Z, where the manual clock starts

// Builds a group that passes the load checks: two members, one of them recommended, and a
// recoverable count of 2 - 1 = 1. Member keys derive from the group key, so groups with different
// keys share no photos. Without a time, updatedAt keeps its default.
CachedGroup group(const std::string& key, std::optional<double> updated = std::nullopt)
{
    CachedGroup g;
    g.groupKey = key;
    g.startDate = kit::Date{kJan1 - 7200};
    g.endDate = kit::Date{kJan1 - 3600};
    g.memberIds = {"cloud:" + key + "-1", "cloud:" + key + "-2"};
    CachedStack s;
    s.memberIds = g.memberIds;
    s.recommendedIds = {g.memberIds.front()};
    s.kind = CachedStackKind::burst;
    s.recoverableCount = 1;
    g.stacks = {s};
    if (updated)
        g.updatedAt = kit::Date{*updated};
    return g;
}

// By default the envelope is created ten days and updated one day before the clock starts, so a
// stamp written during a test differs from both.
DedupCacheEnvelope envelope(const std::string& source, std::vector<CachedGroup> groups, double updated = kJan1 - 86400)
{
    DedupCacheEnvelope e;
    e.sourceId = source;
    e.createdAt = kit::Date{kJan1 - 10 * 86400};
    e.updatedAt = kit::Date{updated};
    e.groups = std::move(groups);
    return e;
}

// Keeps the order of the groups, so the tests also pin down the order in which a merge writes
// them.
std::vector<std::string> keysOf(const DedupCacheEnvelope& e)
{
    std::vector<std::string> keys;
    for (const auto& g : e.groups)
        keys.push_back(g.groupKey);
    return keys;
}

// Qt takes a plain function as message handler, which cannot capture a test's local list, so the
// list is reached through this pointer. While it is null, messages are dropped.
QStringList* g_logged = nullptr;
void keepStorageLines(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // The category can be null and is checked before it is compared. Messages of other categories
    // are swallowed as long as this handler is installed.
    if (g_logged && context.category && QByteArray(context.category) == "pq.storage")
        g_logged->append(message);
}

class DedupStores : public testing::Test {
protected:
    void SetUp() override
    {
        // Stores are built from this environment, so the folder and the monitor have to be in
        // place before a test makes one.
        environment.syncedFolder = cloud.folder();
        environment.monitor = &monitor;
        m_start = clock.now();
    }

    std::shared_ptr<DualDedupResultStore> makeDual()
    {
        return DualDedupResultStore::make(QStringLiteral("apple.photos"), environment, local.path());
    }
    QString localPath() const { return local.path() + QStringLiteral("/Cache/apple.photos/dedup-cache.json"); }
    QString cloudPath() const { return cloud.path("Pelloquintar/Cache/apple.photos/dedup-cache.json"); }
    // An absent envelope counts as success and writes nothing, which lets a table case leave one
    // side without a file.
    static bool put(const QString& path, const std::optional<DedupCacheEnvelope>& e)
    {
        return !e || test::writeBytes(path, QByteArray::fromStdString(e->encoded()));
    }
    // A missing file gives no value, so callers can tell it from a file that holds an envelope
    // without groups.
    static std::optional<DedupCacheEnvelope> read(const QString& path)
    {
        if (!QFileInfo::exists(path))
            return std::nullopt;
        return DedupCacheEnvelope::decoded(test::readBytes(path).toStdString());
    }
    // The target is counted from the start of the test and not from the last step: advanceTo(10s)
    // with the clock at 5 s moves it by 5 s.
    void advanceTo(std::chrono::milliseconds sinceStart) { clock.advance(m_start + sinceStart - clock.now()); }

    test::CloudFolder cloud;
    QTemporaryDir local;
    platform::ManualClock clock;
    // Members are initialised in the order they are declared, so the folder and the clock must
    // stay above the monitor, and the clock above the environment.
    UbiquitousCacheMonitor monitor{clock, cloud.folder()};
    StoreEnvironment environment{clock};
    platform::Instant m_start;
};

TEST_F(DedupStores, TheFileStoreLivesInTheSourcesCacheFolder)
{
    const auto store = FileDedupResultStore::make(QStringLiteral("apple.photos"), environment, local.path());
    EXPECT_EQ(store->fileURL(), localPath());
    EXPECT_TRUE(QFileInfo(QFileInfo(localPath()).path()).isDir());
    EXPECT_FALSE(store->usesICloud());
    EXPECT_FALSE(store->ubiquityAware());
    // Awareness of the synced folder is off by default and is switched on by these trailing flags.
    const auto aware = FileDedupResultStore::make(QStringLiteral("apple.photos"), environment, local.path(), false, true);
    EXPECT_TRUE(aware->ubiquityAware());
    EXPECT_EQ(FileDedupResultStore::applicationSupportRoot(), FileDedupResultStore::applicationSupportRoot());
    // The source id becomes a folder name in the path, so an id that steps up to a parent folder
    // is refused with an exception.
    EXPECT_THROW(FileDedupResultStore::make(QStringLiteral("../elsewhere"), environment, local.path()), platform::AppPathError);
}

TEST_F(DedupStores, ALocalFileOfAnotherSourceIsASourceMismatch)
{
    // The file sits in the folder of one source but names another inside. Such a cache must raise
    // an error and not pass for an empty one.
    ASSERT_TRUE(put(localPath(), envelope("local.folders", {group("g1")})));
    for (const bool dual : {false, true}) {
        test::Outcome<std::optional<DedupCacheEnvelope>> loaded;
        if (dual)
            loaded = test::run(makeDual()->load());
        else
            loaded = test::run(FileDedupResultStore::make(QStringLiteral("apple.photos"), environment, local.path())
                                   ->load());
        // Asserted before rethrow(), so the catch block below is reached with a real error. An
        // exception of another type is not caught here and fails the test.
        ASSERT_TRUE(loaded.failed());
        try {
            loaded.rethrow();
        } catch (const DedupResultStoreError& error) {
            EXPECT_EQ(error.errorCase(), DedupResultStoreError::Case::sourceMismatch);
            EXPECT_EQ(error.expected(), QStringLiteral("apple.photos"));
            EXPECT_EQ(error.found(), QStringLiteral("local.folders"));
            EXPECT_STREQ(error.what(), "Dedup cache source mismatch (expected apple.photos, found local.folders).");
        }
    }
}

TEST_F(DedupStores, ASaveWritesTheStoresSourceAndAFreshStampAndNothingElse)
{
    const auto store =
        FileDedupResultStore::make(QStringLiteral("apple.photos"), environment, local.path());
    DedupCacheEnvelope e = envelope("", {group("g1", kJan1 - 50)});
    e.libraryFingerprint = "print";
    // Moves the clock off its start, so the stamp 00:01:30 can only come from the moment of the
    // save.
    clock.advance(90s);
    ASSERT_FALSE(test::run(store->save(e)).failed());
    const QByteArray text = test::readBytes(localPath());
    // Compact, keys sorted, whole-second instants.
    EXPECT_TRUE(text.startsWith("{\"analysisVersion\":2,\"createdAt\":\"2025-12-22T00:00:00Z\",\"groups\":[{"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\"sourceId\":\"apple.photos\",\"updatedAt\":\"2026-01-01T00:01:30Z\"}"))
        << text.toStdString();
    const auto written = read(localPath());
    ASSERT_TRUE(written.has_value());
    // Source and updatedAt are the two fields the save may replace. Comparing the whole envelope
    // shows that the fingerprint, the creation date and the group's own stamp survive.
    DedupCacheEnvelope expected = e;
    expected.sourceId = "apple.photos";
    expected.updatedAt = kit::Date{kJan1 + 90};
    EXPECT_EQ(*written, expected);
}

TEST_F(DedupStores, TheDualLoadKeepsValidCopiesAndMergesTwo)
{
    // Group b is in both copies with different stamps, so the merge has to settle a duplicate: two
    // and two groups give three, not four.
    const DedupCacheEnvelope localValid = envelope("apple.photos", {group("a", kJan1 - 100), group("b", kJan1 - 100)});
    const DedupCacheEnvelope cloudValid =
        envelope("apple.photos", {group("c", kJan1 - 50), group("b", kJan1 - 10)}, kJan1 - 3600);
    // An old schema is still accepted from the synced folder when there is no local file; it is
    // returned unchanged and copied to the local one. With an old schema on both sides the load
    // gives nothing and touches neither file.
    DedupCacheEnvelope oldSchema = envelope("apple.photos", {group("old")});
    oldSchema.schemaVersion = 4;
    DedupCacheEnvelope oldAnalysis = envelope("apple.photos", {group("older")});
    oldAnalysis.analysisVersion = 1;

    struct Case {
        const char* name;
        std::optional<DedupCacheEnvelope> local;
        std::optional<DedupCacheEnvelope> cloud;
        std::optional<DedupCacheEnvelope> result;
        bool localWritten;
        bool cloudWritten;
    };
    const Case cases[] = {
        {"only local", localValid, std::nullopt, localValid, false, false},
        {"only cloud, old schema", std::nullopt, oldSchema, oldSchema, true, false},
        {"both valid", localValid, cloudValid, DedupCacheEnvelope::merged(localValid, cloudValid), true, true},
        {"cloud of an older analysis", localValid, oldAnalysis, localValid, false, false},
        {"neither valid", oldSchema, oldSchema, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary folders outlive a case, so both sides are emptied or the files of the
        // previous case would be loaded again.
        QDir(local.path() + QStringLiteral("/Cache")).removeRecursively();
        QDir(cloud.applicationFolder()).removeRecursively();
        const auto store = makeDual();
        ASSERT_TRUE(put(localPath(), c.local));
        ASSERT_TRUE(put(cloudPath(), c.cloud));
        const QByteArray localBefore = test::readBytes(localPath());
        const QByteArray cloudBefore = test::readBytes(cloudPath());

        auto loaded = test::run(store->load());
        ASSERT_FALSE(loaded.failed()) << loaded.message();
        EXPECT_EQ(*loaded.value, c.result);
        // A write shows as changed bytes, and a local file that did not exist before the load
        // counts as changed too.
        EXPECT_EQ(test::readBytes(localPath()) != localBefore, c.localWritten);
        EXPECT_EQ(test::readBytes(cloudPath()) != cloudBefore, c.cloudWritten);
        if (c.cloudWritten) {
            EXPECT_EQ(keysOf(*read(cloudPath())), (std::vector<std::string>{"a", "b", "c"}));
            EXPECT_EQ(keysOf(*read(localPath())), (std::vector<std::string>{"a", "b", "c"}));
            // Both files now hold the merge, so loading again merges equal copies and must give
            // the same groups. Only the groups are compared, not the envelope's stamp.
            auto again = test::run(store->load());
            ASSERT_TRUE(again.value && *again.value);
            EXPECT_EQ((*again.value)->groups, c.result->groups);
        }
    }
}

// A synced copy is untrusted input: groups this system could not have
// written are dropped when it is read, with a log line, and never reach the
// merge or either file.
TEST_F(DedupStores, UnsoundGroupsOfASyncedCopyAreDroppedNotMerged)
{
    // A count of -5 cannot come from two members and one keeper; the second group recommends a key
    // that is not among its members.
    CachedGroup negative = group("negative", kJan1 - 10);
    negative.stacks.front().recoverableCount = -5;
    CachedGroup stranger = group("stranger", kJan1 - 10);
    stranger.stacks.front().recommendedIds = {"cloud:not-a-member"};
    const DedupCacheEnvelope localCopy = envelope("apple.photos", {group("a", kJan1 - 100)});
    // The sound group c sits between the two unsound ones, so dropping them must leave their
    // neighbour intact.
    const DedupCacheEnvelope cloudCopy =
        envelope("apple.photos", {negative, group("c", kJan1 - 50), stranger}, kJan1 - 3600);
    ASSERT_TRUE(put(localPath(), localCopy));
    ASSERT_TRUE(put(cloudPath(), cloudCopy));

    QStringList logged;
    g_logged = &logged;
    const QtMessageHandler previous = qInstallMessageHandler(keepStorageLines);
    auto loaded = test::run(makeDual()->load());
    // The handler and the pointer are reset before the assertions, because a failed ASSERT leaves
    // the test at once and the pointer would go on naming a dead local list.
    qInstallMessageHandler(previous);
    g_logged = nullptr;

    ASSERT_FALSE(loaded.failed()) << loaded.message();
    ASSERT_TRUE(*loaded.value);
    EXPECT_EQ(keysOf(**loaded.value), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(keysOf(*read(localPath())), (std::vector<std::string>{"a", "c"}));
    // The merge is written back to the synced folder as well, so the unsound groups disappear from
    // there too.
    EXPECT_EQ(keysOf(*read(cloudPath())), (std::vector<std::string>{"a", "c"}));
    // One line carries the total for the load instead of one line per group.
    EXPECT_EQ(logged.count(QStringLiteral("Dedup cache groups dropped at load: 2 unsound")), 1) << logged.join(u'\n').toStdString();
}

TEST_F(DedupStores, SavesFiveSecondsApartReachTheCloudOnceEightSecondsAfterTheLast)
{
    const auto store = makeDual();
    // Each save restarts the eight-second delay: the one at 0 s would be due at 8 s but is
    // overtaken at 5 s, and that one, due at 13 s, at 10 s. The last is due at 10 + 8 = 18 s.
    for (int t : {0, 5, 10}) {
        advanceTo(std::chrono::seconds(t));
        auto saved = test::run(store->save(envelope("apple.photos", {group("g" + std::to_string(t))})));
        ASSERT_FALSE(saved.failed()) << saved.message();
        EXPECT_TRUE(QFileInfo::exists(localPath()));
    }
    // One millisecond before the write is due, the synced file must still be absent.
    advanceTo(17999ms);
    test::settle();
    EXPECT_FALSE(QFileInfo::exists(cloudPath()));
    advanceTo(18s);
    ASSERT_TRUE(test::processEventsUntil([&] { return QFileInfo::exists(cloudPath()); }));
    test::settle();
    const auto written = read(cloudPath());
    ASSERT_TRUE(written.has_value());
    // The synced copy is stamped with the time of its own write, 18 s, and not with that of the
    // last save at 10 s.
    EXPECT_EQ(written->updatedAt, kit::Date{kJan1 + 18});
    // Each save replaces the waiting envelope as a whole, so g0 and g5 are not gathered into it.
    EXPECT_EQ(keysOf(*written), std::vector<std::string>{"g10"});
}

TEST_F(DedupStores, TheCloudStoreIsAttachedOnceTheContainerAppears)
{
    QStringList logged;
    g_logged = &logged;
    const QtMessageHandler previous = qInstallMessageHandler(keepStorageLines);
    std::shared_ptr<DualDedupResultStore> store;
    // The container has to be gone before the store is made, so that the store starts without a
    // cloud side.
    ASSERT_TRUE(cloud.takeAway());
    store = makeDual();
    EXPECT_FALSE(store->cloud());
    ASSERT_FALSE(test::run(store->save(envelope("apple.photos", {group("g")}))).failed());
    // Without a cloud store a save is complete once the local file is written, and nothing is left
    // waiting for later.
    EXPECT_FALSE(store->pendingCloudEnvelope().has_value());
    ASSERT_TRUE(cloud.bringBack());
    // The store is not made again: using the same one after the folder is back is enough to attach
    // the cloud side.
    ASSERT_FALSE(test::run(store->load()).failed());
    ASSERT_FALSE(test::run(store->save(envelope("apple.photos", {group("g")}))).failed());
    ASSERT_TRUE(store->cloud());
    EXPECT_EQ(store->cloud()->fileURL(), cloudPath());
    EXPECT_TRUE(store->cloud()->usesICloud());
    EXPECT_TRUE(store->cloud()->ubiquityAware());
    qInstallMessageHandler(previous);
    g_logged = nullptr;
    // Both a load and a save ran with the folder back, yet attaching is reported once.
    EXPECT_EQ(logged.count(QStringLiteral("Dual dedup-cache iCloud attached")), 1);
}

} // namespace
} // namespace pq::storage
