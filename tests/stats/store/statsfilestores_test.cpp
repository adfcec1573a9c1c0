// The statistics file and dual stores on real files in temporary folders.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include "platform/core/clock.h"
#include "stats/cleanupstatscodec.h"
#include "stats/store/dualcleanupstatsstore.h"
#include "stats/support/statstestsupport.h"

namespace pq::stats {
namespace {

using test::at;

// Creates or truncates the file, but not its folder, which must already be there. A failed open
// ends this helper alone: ASSERT_TRUE returns from writeText, and the calling test runs on with
// the failure recorded. The bytes reach the disk when the QFile goes out of scope.
void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A file that is missing, empty or cannot be opened gives the same empty array. LoadTable leans on
// this to compare an absent file with an absent expectation.
QByteArray readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How the task ended: its error, or none (QCoro::waitFor does not return
// from a task that throws).
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    std::exception_ptr error;
    // The task and the pointer come in as parameters, not captures, because parameters are moved
    // into the coroutine's own frame, whereas captures would stay in the temporary lambda. The
    // pointer to the local error stays valid since waitFor blocks until the coroutine has
    // finished.
    QCoro::waitFor([](QCoro::Task<T> running, std::exception_ptr* failure) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
            *failure = std::current_exception();
        }
    }(std::move(task), &error));
    return error;
}

// Events are put in after fresh(), so their order is the order given by the caller and the dates
// of the envelope owe nothing to them.
CleanupStatsEnvelope envelope(const char* created, std::vector<CleanupEvent> events = {})
{
    CleanupStatsEnvelope e = CleanupStatsEnvelope::fresh(at(created));
    e.events = std::move(events);
    return e;
}

class StatsFileStoresTest : public ::testing::Test {
protected:
    QString localPath() const { return QDir(local.path()).filePath("cleanup-stats.json"); }
    // The synced copy, in the application's folder of the synced folder.
    QString cloudPath() const { return QDir(cloud.path()).filePath("Pelloquintar/cleanup-stats.json"); }
    storage::SyncedFolder synced() const { return storage::SyncedFolder(cloud.path()); }
    // Without the cloud, the store gets a default-constructed SyncedFolder instead of one with a
    // path. Each call builds a new store over the same two folders, so a test can start again on
    // files left by an earlier one.
    std::unique_ptr<DualCleanupStatsStore> make(bool withCloud)
    {
        return DualCleanupStatsStore::make(local.path(), withCloud ? synced() : storage::SyncedFolder(),
                                           platform::Clock::system());
    }
    void put(const QString& path, const CleanupStatsEnvelope& e)
    {
        writeText(path, QByteArray::fromStdString(encodeCleanupStatsEnvelope(e)));
    }

    QTemporaryDir local;
    QTemporaryDir cloud;
    // Must stay below cloud: members are initialised in the order of declaration, and this
    // initialiser needs the folder's path. It runs before each test body, so that writeText can
    // open cloudPath().
    const bool m_cloudMade = QDir(cloud.path()).mkpath(QStringLiteral("Pelloquintar"));
};

TEST_F(StatsFileStoresTest, LoadTable)
{
    const CleanupStatsEnvelope mine = envelope("2026-01-01T00:00:00Z", {test::event("A", "2026-02-01T00:00:00Z", 2)});
    const CleanupStatsEnvelope theirs = envelope("2026-01-01T00:00:00Z", {test::event("B", "2026-02-02T00:00:00Z", 3)});
    // Carries the same event A as mine and differs only in its version. If the load used it
    // anyway, A would turn up in the result, where the row expects B alone.
    CleanupStatsEnvelope foreign = mine;
    foreign.schemaVersion = 2;

    // An absent text means that the file does not exist before the load, and absent expectedIds
    // mean that the load returns nothing. The two written flags tell whether the load itself
    // changes the bytes of that copy.
    struct Case {
        const char* name;
        std::optional<QByteArray> localText;
        std::optional<QByteArray> cloudText;
        bool withCloud;
        std::optional<std::vector<std::string>> expectedIds;
        bool localWritten;
        bool cloudWritten;
    };
    const auto text = [](const CleanupStatsEnvelope& e) { return QByteArray::fromStdString(encodeCleanupStatsEnvelope(e)); };
    const std::vector<Case> cases{
        {"only local, no cloud store", text(mine), std::nullopt, false, std::vector<std::string>{"A"}, false, false},
        {"local, no cloud file", text(mine), std::nullopt, true, std::vector<std::string>{"A"}, false, false},
        {"foreign local, valid cloud", text(foreign), text(theirs), true, std::vector<std::string>{"B"}, true, false},
        {"malformed local, no cloud", QByteArray("{oops"), std::nullopt, true, std::nullopt, false, false},
        {"only cloud", std::nullopt, text(theirs), true, std::vector<std::string>{"B"}, true, false},
        {"both valid", text(mine), text(theirs), true, std::vector<std::string>{"A", "B"}, true, true},
        {"neither", std::nullopt, std::nullopt, true, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        // All rows share the fixture's two folders, so what the previous row left or wrote has to
        // go first.
        QFile::remove(localPath());
        QFile::remove(cloudPath());
        if (c.localText)
            writeText(localPath(), *c.localText);
        if (c.cloudText)
            writeText(cloudPath(), *c.cloudText);
        auto store = make(c.withCloud);
        const auto loaded = QCoro::waitFor(store->load());
        // Fatal on purpose: past this point a loaded value implies that expectedIds has one too,
        // which the dereference below needs.
        ASSERT_EQ(loaded.has_value(), c.expectedIds.has_value()) << c.name;
        if (loaded) {
            EXPECT_EQ(test::idsOf(loaded->events), *c.expectedIds) << c.name;
        }
        // A write is seen as a change of bytes. For "only cloud" the local text goes from empty to
        // an encoded envelope, which counts as written; for "neither" both sides are empty, which
        // does not.
        EXPECT_EQ(readText(localPath()) != c.localText.value_or(QByteArray()), c.localWritten) << c.name;
        EXPECT_EQ(readText(cloudPath()) != c.cloudText.value_or(QByteArray()), c.cloudWritten) << c.name;
        // Only the "both valid" row sets both flags. The merged A and B must then be in the synced
        // file as well, not just in the returned envelope.
        if (c.localWritten && c.cloudWritten) {
            EXPECT_EQ(test::idsOf(decodeCleanupStatsEnvelope(readText(cloudPath()).toStdString())->events),
                      *c.expectedIds);
        }
    }
}

TEST_F(StatsFileStoresTest, BothValidMergesLocalFirst)
{
    // The two envelopes have the same creation date and no events, which leaves the contributor id
    // to show whose identity the merge kept.
    CleanupStatsEnvelope mine = envelope("2026-01-01T00:00:00Z");
    CleanupStatsEnvelope theirs = envelope("2026-01-01T00:00:00Z");
    put(localPath(), mine);
    put(cloudPath(), theirs);
    const auto loaded = QCoro::waitFor(make(true)->load());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->contributorId, mine.contributorId);
}

TEST_F(StatsFileStoresTest, SavesWriteBothCopiesCompactedAndAtOnce)
{
    auto store = make(true);
    // OLD lies years back and is expected to come out as a rollup. NEW is dated 2099, ahead of the
    // system clock that the store is given, so it has no age yet and must keep its own id.
    const CleanupStatsEnvelope e = envelope("2020-01-01T00:00:00Z", {test::event("OLD", "2020-02-01T00:00:00Z", 2),
                                                                    test::event("NEW", "2099-01-01T00:00:00Z", 1)});
    QCoro::waitFor(store->save(e));
    // Read straight after the save's task ends, without any further wait, so both files have to be
    // complete by then. Two events remain: the rollup made from OLD, then NEW.
    for (const QString& path : {localPath(), cloudPath()}) {
        const auto written = decodeCleanupStatsEnvelope(readText(path).toStdString());
        ASSERT_TRUE(written) << path.toStdString();
        ASSERT_EQ(written->events.size(), 2u);
        EXPECT_TRUE(written->events.front().isRollup());
        EXPECT_EQ(written->events.back().eventId, "NEW");
        EXPECT_GT(written->updatedAt, e.updatedAt);
    }
}

TEST_F(StatsFileStoresTest, AnUnusableLocalFileIsMovedAsideBeforeTheFirstWrite)
{
    writeText(localPath(), "{not json");
    // A stale temporary file is overwritten too.
    writeText(localPath() + ".tmp", "stale");
    auto store = make(false);
    EXPECT_FALSE(QCoro::waitFor(store->load()));
    // Loading alone leaves the unusable bytes where they are; they move to the ".damaged" name
    // only when the save needs the place.
    EXPECT_EQ(readText(localPath()), "{not json");
    QCoro::waitFor(store->save(envelope("2026-01-01T00:00:00Z")));
    EXPECT_EQ(readText(localPath() + ".damaged"), "{not json");
    EXPECT_TRUE(decodeCleanupStatsEnvelope(readText(localPath()).toStdString()));
    EXPECT_FALSE(QFile::exists(localPath() + ".tmp"));
}

// This machine's file that is there but cannot be read is no damage: it is
// neither moved nor written over, not by the cloud copy, not by a save; and
// the cloud copy is not written with what may lack its statistics either.
TEST_F(StatsFileStoresTest, AnUnreadableLocalFileIsNeverWrittenOver)
{
    // plant puts the obstacle at the given path and returns the function that takes it away again.
    // reason is compared word for word with the detail of the error.
    struct Case {
        const char* name;
        std::function<std::function<void()>(const QString&)> plant;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"a folder in its place",
         [](const QString& path) -> std::function<void()> {
             QDir().mkpath(path);
             return [path] { QDir(path).removeRecursively(); };
         },
         "is a folder"},
    };
    // The superuser reads files whatever their permission bits say, so for root this row would not
    // produce the failure it is about.
    if (::geteuid() != 0) {
        cases.push_back({"no permission",
                         [](const QString& path) -> std::function<void()> {
                             writeText(path, "{\"kept\": true}");
                             // Reading is denied while writing stays allowed. A store that went on
                             // to write in place would therefore succeed, and the kept text
                             // checked at the end would be gone.
                             QFile::setPermissions(path, QFileDevice::WriteOwner);
                             return [path] {
                                 QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                             };
                         },
                         "Permission denied"});
    }
    const CleanupStatsEnvelope theirs = envelope("2026-01-01T00:00:00Z", {test::event("B", "2026-02-02T00:00:00Z", 3)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous row planted, be it a folder or a file, and then creates the
        // temporary folder again under the same path.
        QDir(local.path()).removeRecursively();
        QDir().mkpath(local.path());
        // A valid cloud copy is there on purpose: the load has something it could fall back on,
        // and must fail nevertheless.
        put(cloudPath(), theirs);
        const QByteArray cloudBytes = readText(cloudPath());
        const std::function<void()> restore = c.plant(localPath());
        // Taken before the store exists. Comparing the names again later reveals any ".damaged" or
        // ".tmp" entry that the load or the save adds.
        const QStringList entries = QDir(local.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        auto store = make(true);

        const std::exception_ptr loading = failureOf(store->load());
        ASSERT_TRUE(loading) << "the load went through";
        try {
            std::rethrow_exception(loading);
        } catch (const CleanupStatsUnreadableError& error) {
            EXPECT_EQ(error.path(), localPath());
            EXPECT_EQ(error.detail(), c.reason);
        } catch (...) {
            ADD_FAILURE() << "another error";
        }
        // The same store is asked to save after its failed load, and it has to refuse with the
        // same type of error.
        const std::exception_ptr saving = failureOf(store->save(envelope("2026-03-01T00:00:00Z")));
        EXPECT_THROW(std::rethrow_exception(saving), CleanupStatsUnreadableError);
        EXPECT_EQ(QDir(local.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entries);
        EXPECT_EQ(readText(cloudPath()), cloudBytes);
        EXPECT_TRUE(store->takeSetAside().empty());

        // The planted file can be read only once its permissions are back, so its content is
        // checked after this call.
        restore();
        if (QByteArray(c.name) == "no permission") {
            EXPECT_EQ(readText(localPath()), "{\"kept\": true}");
        }
    }
}

// A damaged file goes aside before the first write over it, each under a
// name of its own, and the store tells where and why.
TEST_F(StatsFileStoresTest, EachDamagedFileGoesAsideUnderANameOfItsOwn)
{
    struct Case {
        const char* name;
        QByteArray text;
        const char* reason;
        const char* aside;
    };
    // The order of the rows matters. They share one folder and each leaves its damaged file
    // behind, so the names run ".damaged", ".damaged-2", ".damaged-3".
    const Case cases[] = {
        {"cut short", QByteArray("{\"schemaVersion\": 1, \"events\": ["), "not valid JSON", "cleanup-stats.json.damaged"},
        {"200,000 nested brackets", QByteArray(200000, '[') + QByteArray(200000, ']'), "nested more than 256 levels deep",
         "cleanup-stats.json.damaged-2"},
        {"another version",
         QByteArray::fromStdString(encodeCleanupStatsEnvelope([] {
             CleanupStatsEnvelope e = envelope("2026-01-01T00:00:00Z");
             e.schemaVersion = 2;
             return e;
         }())),
         "statistics of version 2", "cleanup-stats.json.damaged-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(localPath(), c.text);
        // A new store for each row, so the single entry expected from takeSetAside() belongs to
        // this row's file.
        auto store = make(false);
        EXPECT_FALSE(QCoro::waitFor(store->load()));
        QCoro::waitFor(store->save(envelope("2026-01-01T00:00:00Z")));
        const std::vector<CleanupStatsSetAside> aside = store->takeSetAside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(aside[0].file, localPath());
        EXPECT_EQ(aside[0].asidePath, QDir(local.path()).filePath(QString::fromLatin1(c.aside)));
        EXPECT_EQ(aside[0].reason, c.reason);
        EXPECT_EQ(readText(aside[0].asidePath), c.text);
        EXPECT_TRUE(decodeCleanupStatsEnvelope(readText(localPath()).toStdString()));
    }
    EXPECT_EQ(readText(localPath() + ".damaged"), cases[0].text) << "the first one set aside stays";
}

TEST_F(StatsFileStoresTest, ATemporaryFileLeftByAnInterruptedWriteGoesAtTheFirstLoad)
{
    // The real file is valid, so the load must return it and clear the leftover beside it without
    // any save.
    put(localPath(), envelope("2026-01-01T00:00:00Z"));
    writeText(localPath() + ".tmp", "half a file");
    auto store = make(false);
    EXPECT_TRUE(QCoro::waitFor(store->load()));
    EXPECT_FALSE(QFile::exists(localPath() + ".tmp"));
}

TEST_F(StatsFileStoresTest, DeleteAllRemovesBothAndToleratesMissingFiles)
{
    auto store = make(true);
    // Nothing has been written yet, so this first call meets two missing files and must still
    // finish.
    QCoro::waitFor(store->deleteAll());
    QCoro::waitFor(store->save(envelope("2026-01-01T00:00:00Z")));
    // Proves that the save made both files; without it, their absence below would say nothing
    // about deleteAll().
    ASSERT_TRUE(QFile::exists(localPath()) && QFile::exists(cloudPath()));
    QCoro::waitFor(store->deleteAll());
    EXPECT_FALSE(QFile::exists(localPath()));
    EXPECT_FALSE(QFile::exists(cloudPath()));
}

} // namespace
} // namespace pq::stats
