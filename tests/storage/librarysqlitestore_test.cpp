/*
 * Exercises a SQLite-backed store whose calls are queued, run one after another on another thread,
 * and answered through futures. The tests cover opening, call order, how errors travel, use from
 * coroutines, and destruction with work still queued. Because calls keep their order, a read
 * queued after writes needs no other synchronisation to see them. Errors from queued work surface
 * when the future is waited for, whereas a failure to create the folder is thrown directly by
 * open().
 */
#include <atomic>
#include <thread>

#include <QCoroFuture>
#include <QCoroTask>
#include <QThread>
#include <gtest/gtest.h>

#include "storage/librarysqlitestore.h"
#include "support/catalogtestsupport.h"

using namespace pq::storage;
using namespace pq::storage::test;

namespace {

// The quality is the part that varies: ordinary numbers are stored, and infinity is used below to
// make the JSON encoding fail.
pq::kit::ImageInfo record(double quality)
{
    pq::kit::ImageInfo info;
    info.qualityScore = quality;
    info.analysisVersion = 2;
    return info;
}

} // namespace

TEST(LibrarySQLiteStore, OpenCreatesTheFolderChain)
{
    TempFolder folder;
    // None of the three levels exists yet, so open() has to create the parents as well as the last
    // folder.
    const auto cache = folder.path() / "Pelloquintar" / "Cache" / "apple.photos";
    auto store = LibrarySQLiteStore::open(cache, "apple.photos");
    EXPECT_EQ(store->sourceId(), "apple.photos");
    EXPECT_FALSE(store->openProblem());
    EXPECT_TRUE(std::filesystem::exists(cache / LibrarySQLiteStore::fileName));
}

TEST(LibrarySQLiteStore, FolderThatCannotBeMadeIsThrownAsIs)
{
    TempFolder folder;
    { std::ofstream(folder.path() / "Cache") << "a file in the way"; }
    // "Cache" is a regular file, so no folder can be made beneath it. The error keeps its standard
    // library type instead of becoming a LibrarySQLiteError.
    EXPECT_THROW(LibrarySQLiteStore::open(folder.path() / "Cache" / "local.folders", "local.folders"),
                 std::filesystem::filesystem_error);
}

TEST(LibrarySQLiteStore, CallsRunOneAtATimeInCallOrderOffTheCallersThread)
{
    TempFolder folder;
    auto store = LibrarySQLiteStore::open(folder.path(), "local.folders");
    // fetch_add returns the value before the addition. Anything but 0 means that another call was
    // still between its fetch_add and fetch_sub.
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::vector<int> order;
    std::vector<QFuture<void>> futures;
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> onCaller{false};
    for (int i = 0; i < 50; ++i) {
        // i is copied because the loop moves on before the call runs. The rest is captured by
        // reference, so those locals must outlive the queued calls.
        futures.push_back(store->perform([&, i](CatalogDatabase& db) {
            if (running.fetch_add(1) != 0)
                overlapped = true;
            if (std::this_thread::get_id() == caller)
                onCaller = true;
            db.upsertImageInfo({{"photo/" + std::to_string(i), record(i)}});
            order.push_back(i); // only the executor touches it
            running.fetch_sub(1);
        }));
    }
    // A read queued after the writes sees all of them.
    std::vector<std::string> uris;
    for (int i = 0; i < 50; ++i)
        uris.push_back("photo/" + std::to_string(i));
    // result() blocks until this read has run, and 50 records can be found only if the 50 writes
    // queued earlier ran first.
    const auto loaded = store->loadImageInfo(uris).result();
    EXPECT_EQ(loaded.size(), 50u);
    // order is a plain vector, so it may be read here only after each future has finished.
    for (auto& f : futures)
        f.waitForFinished();
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(onCaller);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(LibrarySQLiteStore, FailuresArriveThroughTheFuture)
{
    TempFolder folder;
    auto store = LibrarySQLiteStore::open(folder.path(), "local.folders");
    using pq::kit::BrowserAssetGroup;
    // The first group lists "a" twice, which makes a database step fail. The second group is valid
    // by itself, so it shows whether the call is undone as a whole.
    auto failed = store->replaceAxisGroups("p", "year",
                                           {BrowserAssetGroup{"g", "t", {}, {}, {"a", "a"}, {}},
                                            BrowserAssetGroup{"h", "t", {}, {}, {"b"}, {}}});
    try {
        // Waiting rethrows the exception that the queued call ended with.
        failed.waitForFinished();
        FAIL() << "no failure";
    } catch (const LibrarySQLiteError& error) {
        EXPECT_EQ(error.kind(), LibrarySQLiteErrorKind::stepFailed);
    }
    // The next call finds the catalog as before and usable.
    EXPECT_TRUE(store->loadAxisGroups("p", "year").result().empty());
    // JSON has no form for infinity, so this fails while the record is encoded and arrives as the
    // encoder's own error type, not as a SQLite one.
    auto encoding = store->upsertImageInfo({{"x", record(std::numeric_limits<double>::infinity())}});
    EXPECT_THROW(encoding.waitForFinished(), pq::kit::ImageInfoJsonError);
}

TEST(LibrarySQLiteStore, AwaitableFromCoroutinesOnTheEventLoop)
{
    TempFolder folder;
    auto store = LibrarySQLiteStore::open(folder.path(), "local.folders");
    // Arguments are built outside the coroutine: g++ 12 cannot keep braced
    // lists alive across a suspension.
    const std::vector<StoredStack> written{StoredStack{"ab", "burst", 1, {"a"}, {"a", "b"}},
                                           StoredStack{"abc", "nearDup", 2, {"c"}, {"a", "b", "c"}}};
    const std::set<std::string> all{"a", "b", "c"};
    // The lambda is kept in a variable because the coroutine reaches its captures through the
    // closure object, which must live until the coroutine has finished.
    auto task = [&]() -> QCoro::Task<std::vector<StoredStack>> {
        co_await store->upsertStacks(written);
        const auto one = co_await store->loadStack("abc");
        // EXPECT rather than ASSERT: a failing ASSERT uses a plain return, which a coroutine may
        // not contain.
        EXPECT_TRUE(one);
        co_return co_await store->stacks(all);
    };
    // Runs the event loop until the task is done, so the locals captured by reference stay alive
    // throughout.
    const auto stacks = QCoro::waitFor(task());
    // Both stacks contain "a" and "b", yet asking for all three uris gives only "abc", the one
    // written later.
    ASSERT_EQ(stacks.size(), 1u);
    EXPECT_EQ(stacks[0].stackID, "abc");
}

TEST(LibrarySQLiteStore, DestructionWaitsForQueuedCalls)
{
    TempFolder folder;
    {
        // The inner block ends the store's life while its calls may still be queued. Nothing waits
        // on the returned futures, so the destructor alone has to see the work through.
        auto store = LibrarySQLiteStore::open(folder.path(), "local.folders");
        std::vector<AssetMetadata> assets;
        for (int i = 0; i < 2000; ++i)
        {
            AssetMetadata row;
            row.uri = "a" + std::to_string(i);
            row.sourceId = "local.folders";
            assets.push_back(row);
        }
        store->upsertAssets(assets);
        store->exec("DELETE FROM assets WHERE uri = 'a0';");
        store->run("DELETE FROM assets WHERE uri = ?;", {"a1"});
    }
    // Opened after the store is gone, to count what reached the file: 2000 rows less "a0" and "a1"
    // leaves 1998.
    RawDatabase raw(folder.file());
    EXPECT_EQ(raw.count("assets"), 1998);
}
