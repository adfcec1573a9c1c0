/*
 * Plants a damaged, locked or unopenable file where a catalog should be, opens it, and checks what
 * the caller gets back. CatalogDatabase::openRecovering is expected to return a working database
 * together with the error it recovered from. The error decides what happens to the file: a corrupt
 * one is copied under a .corrupt name and replaced on disk, while a busy or unopenable one stays
 * as it is and the catalog lives in memory. The last test follows the same problem up through
 * LibrarySQLiteStore.
 */
#include <gtest/gtest.h>

#include "storage/catalogdatabase.h"
#include "storage/catalogschema.h"
#include "storage/librarysqlitestore.h"
#include "support/catalogtestsupport.h"

using namespace pq::storage;
using namespace pq::storage::test;

namespace {

CatalogDatabase::Options quickOptions()
{
    CatalogDatabase::Options options;
    // The locked cases wait this long before SQLite gives up, so a short timeout keeps them quick.
    options.busyTimeoutMilliseconds = 50;
    return options;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A usable catalog answers and stores.
void expectUsable(CatalogDatabase& db)
{
    pq::kit::ImageInfo info;
    info.analysisVersion = 2;
    // This leaves one row behind, which the first test later counts on disk.
    db.upsertImageInfo({{"probe", info}});
    EXPECT_EQ(db.loadImageInfo({"probe"}).size(), 1u);
    EXPECT_EQ(db.schemaVersion(), CatalogSchema::currentVersion);
}

} // namespace

TEST(CatalogRecovery, DamagedFilesAreMovedAsideAndReplaced)
{
    struct Case {
        const char* name;
        void (*damage)(const std::filesystem::path&);
    };
    const Case cases[] = {
        {"not a database", [](const std::filesystem::path& file) { writeFile(file, std::string(8192, 'x')); }},
        {"schema page overwritten",
         [](const std::filesystem::path& file) {
             // Starting from a real catalog keeps the file header valid, so the damage is met only
             // when the schema is read. At index 100 (0x64) the byte written is 0xA5 ^ 0x64 =
             // 0xC1.
             buildFromFixture("v7.sql", file);
             std::string bytes = readFile(file);
             // Keep the 100-byte header, scribble over the schema table.
             for (std::size_t i = 100; i < std::min<std::size_t>(bytes.size(), 4096); ++i)
                 bytes[i] = static_cast<char>(0xA5 ^ i);
             writeFile(file, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        c.damage(folder.file());
        // Read before any open, so the .corrupt file can be compared with the untouched bytes.
        const std::string damaged = readFile(folder.file());
        // The plain constructor reports damage without repairing it, and openRecovering must meet
        // the same file afterwards.
        EXPECT_THROW(CatalogDatabase("local.folders", folder.file(), quickOptions()), LibrarySQLiteError);

        auto opened = CatalogDatabase::openRecovering("local.folders", folder.file(), quickOptions());
        ASSERT_TRUE(opened.database);
        ASSERT_TRUE(opened.recoveredFrom);
        EXPECT_EQ(opened.recoveredFrom->cause(), LibrarySQLiteError::Cause::corrupt);
        EXPECT_FALSE(std::string(opened.recoveredFrom->what()).empty());
        EXPECT_EQ(opened.database->file(), folder.file());
        expectUsable(*opened.database);
        EXPECT_EQ(readFile(folder.file().string() + ".corrupt"), damaged);
        // Closes the catalog first, so the raw connection reads what really reached the disk.
        opened.database.reset();
        // The fresh file is a proper catalog on disk.
        RawDatabase raw(folder.file());
        EXPECT_EQ(raw.value("PRAGMA user_version;"), "8");
        EXPECT_EQ(raw.count("image_info"), 1);
    }
}

TEST(CatalogRecovery, LockedFileLeavesAFreshCatalogInMemoryAndTheFileAlone)
{
    struct Case {
        const char* fixture;
        // The lock must outlast this script. The first leaves its transaction open; the second
        // commits, but exclusive locking mode keeps the file locked after the COMMIT.
        const char* lock;
    };
    // Another process holding the file: an exclusive write on an old file that
    // needs migrating, and an exclusive locking mode on a current one.
    const Case cases[] = {
        {"v2.sql", "BEGIN EXCLUSIVE;"},
        {"v7.sql", "PRAGMA locking_mode = EXCLUSIVE; PRAGMA journal_mode = WAL; BEGIN EXCLUSIVE;"
                   " INSERT INTO assets (uri, source_id, updated_at) VALUES ('held', 's', 0); COMMIT;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempFolder folder;
        buildFromFixture(c.fixture, folder.file());
        RawDatabase other(folder.file());
        other.exec(c.lock);

        auto opened = CatalogDatabase::openRecovering("local.folders", folder.file(), quickOptions());
        ASSERT_TRUE(opened.database);
        ASSERT_TRUE(opened.recoveredFrom);
        EXPECT_EQ(opened.recoveredFrom->cause(), LibrarySQLiteError::Cause::busy);
        EXPECT_STREQ(opened.recoveredFrom->what(), "database is locked");
        // An empty path marks a catalog held in memory.
        EXPECT_TRUE(opened.database->file().empty());
        expectUsable(*opened.database);
        EXPECT_TRUE(opened.database->loadImageInfo({"photo/a"}).empty());
        // A locked file is intact and in use, so it must not be moved.
        EXPECT_FALSE(std::filesystem::exists(folder.file().string() + ".corrupt"));
    }
}

TEST(CatalogRecovery, UnopenableFileLeavesAFreshCatalogInMemory)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.file()); // a folder where the file should be
    auto opened = CatalogDatabase::openRecovering("local.folders", folder.file(), quickOptions());
    ASSERT_TRUE(opened.database);
    ASSERT_TRUE(opened.recoveredFrom);
    EXPECT_EQ(opened.recoveredFrom->kind(), LibrarySQLiteErrorKind::openFailed);
    // 14 is SQLite's SQLITE_CANTOPEN.
    EXPECT_STREQ(opened.recoveredFrom->what(), "Could not open library catalog (14)");
    expectUsable(*opened.database);
    EXPECT_TRUE(std::filesystem::is_directory(folder.file()));
}

TEST(CatalogRecovery, StoreReportsTheProblemItRecoveredFrom)
{
    TempFolder folder;
    // The store is given just the folder, so this relies on it choosing the same file name as the
    // fixture.
    writeFile(folder.file(), "garbage that is not a database, long enough to have a header............");
    auto store = LibrarySQLiteStore::open(folder.path(), "local.folders");
    ASSERT_TRUE(store->openProblem());
    EXPECT_EQ(store->openProblem()->cause(), LibrarySQLiteError::Cause::corrupt);
    // Storing is asynchronous; waiting here makes sure the stack is in place before it is loaded.
    store->upsertStacks({StoredStack{"s", "burst", 1, {}, {"a", "b"}}}).waitForFinished();
    EXPECT_TRUE(store->loadStack("s").result());
}
