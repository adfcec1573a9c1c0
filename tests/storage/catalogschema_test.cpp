/*
 * Opens catalog files that start out absent, current, older, newer or impossible to migrate, and
 * checks what opening leaves in them. Migration runs inside the CatalogDatabase constructor, so a
 * failure shows as an exception from it. Where the resulting file is examined, the catalog usually
 * lives in an inner scope and is gone before a RawDatabase looks at the same file. The older and
 * newer files are built from SQL fixtures, one per version.
 */
#include <gtest/gtest.h>

#include "storage/catalogdatabase.h"
#include "storage/catalogschema.h"
#include "storage/librarysqlitestore.h"
#include "storage/sqlitestatement.h"
#include "support/catalogtestsupport.h"

using namespace pq::storage;
using namespace pq::storage::test;

namespace {

// Kept in alphabetical order, because it is compared with the sorted result of names().
const std::vector<std::string> kTables{"assets", "axis_groups", "axis_members", "image_info", "stack_members",
                                       "stacks"};

// Leaves out SQLite's own entries, such as the sqlite_autoindex ones it makes for keys, which
// would otherwise appear among the indexes. The type is joined straight into the SQL, so pass only
// plain literals such as "table".
std::vector<std::string> names(RawDatabase& raw, const char* type)
{
    return raw.column(std::string("SELECT name FROM sqlite_master WHERE type = '") + type
                      + "' AND name NOT LIKE 'sqlite_%' ORDER BY name;");
}

} // namespace

TEST(CatalogSchema, FreshFileEndsAtTheCurrentVersionInWalWithEmptyTables)
{
    TempFolder folder;
    // The test creates neither of these two directories, so opening the store has to.
    const auto cache = folder.path() / "Cache" / "local.folders";
    {
        auto store = LibrarySQLiteStore::open(cache, "local.folders");
        EXPECT_FALSE(store->openProblem());
    }
    ASSERT_TRUE(std::filesystem::exists(cache / "library.sqlite"));
    RawDatabase raw(cache / "library.sqlite");
    EXPECT_EQ(raw.value("PRAGMA user_version;"), "8");
    // WAL mode is stored in the file, so another connection can see that it was set.
    EXPECT_EQ(raw.value("PRAGMA journal_mode;"), "wal");
    EXPECT_EQ(names(raw, "table"), kTables);
    EXPECT_EQ(names(raw, "index"), (std::vector<std::string>{"axis_members_uri", "stack_members_uri"}));
    for (const auto& table : kTables)
        EXPECT_EQ(raw.count(table), 0) << table;
}

TEST(CatalogSchema, ForeignKeysAreOnAndReopeningChangesNothing)
{
    TempFolder folder;
    {
        CatalogDatabase db("local.folders", folder.file());
        // SQLite keeps this setting per connection, so it must be asked on the catalog's own; a
        // raw connection would only report its own value.
        SqliteStatement pragma(db.connection(), "PRAGMA foreign_keys;");
        ASSERT_EQ(pragma.step(), SqliteStatement::Step::row);
        EXPECT_EQ(pragma.integer(0), 1);
        // A row to lose: if reopening ran the step that empties the stacks again, it would be
        // gone.
        db.run("INSERT INTO stacks VALUES (?, 'burst', 1, '[]', 0);", {"kept"});
    }
    CatalogDatabase again("local.folders", folder.file());
    EXPECT_EQ(again.schemaVersion(), CatalogSchema::currentVersion);
    EXPECT_TRUE(again.loadStack("kept"));
}

// What each older file keeps: analysis records, assets and the grouping index
// always survive; stacks survive only a file of the last version that changed
// how they are formed.
TEST(CatalogSchema, MigratesEveryOlderFixture)
{
    // The numbers are the rows expected after migration. hadStacks tells whether the fixture held
    // a stack before it, not whether the stack survives.
    struct Case {
        const char* fixture;
        long long imageInfo, assets, axisGroups, axisMembers;
        bool hadStacks;
    };
    const Case cases[] = {
        {"v0.sql", 2, 0, 0, 0, false}, {"v1.sql", 2, 0, 0, 0, false}, {"v2.sql", 2, 2, 1, 2, false},
        {"v3.sql", 2, 2, 1, 2, true},  {"v4.sql", 2, 2, 1, 2, true},  {"v5.sql", 2, 2, 1, 2, true},
        {"v6.sql", 2, 2, 1, 2, true},  {"v7.sql", 2, 2, 1, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempFolder folder;
        // The old file must be complete before the catalog opens it, as opening is what migrates
        // it.
        buildFromFixture(c.fixture, folder.file());
        {
            CatalogDatabase db("local.folders", folder.file());
            EXPECT_FALSE(db.isReadOnly());
        }
        RawDatabase raw(folder.file());
        EXPECT_EQ(raw.value("PRAGMA user_version;"), "8");
        EXPECT_EQ(raw.value("PRAGMA journal_mode;"), "wal");
        EXPECT_EQ(names(raw, "table"), kTables);
        EXPECT_EQ(raw.count("image_info"), c.imageInfo);
        EXPECT_EQ(raw.count("assets"), c.assets);
        EXPECT_EQ(raw.count("axis_groups"), c.axisGroups);
        EXPECT_EQ(raw.count("axis_members"), c.axisMembers);
        // The maker's column is there, unknown for the rows written before.
        EXPECT_EQ(raw.value("SELECT COUNT(*) FROM pragma_table_info('assets') WHERE name = 'camera_make';"), "1");
        EXPECT_EQ(raw.value("SELECT COUNT(*) FROM assets WHERE camera_make IS NOT NULL;"), "0");
        // The fixtures v3 to v6 have stacks too, but end with none. Only v7 keeps its one stack
        // and that stack's two members.
        const bool current = std::string(c.fixture) == "v7.sql";
        EXPECT_EQ(raw.count("stacks"), current && c.hadStacks ? 1 : 0);
        EXPECT_EQ(raw.count("stack_members"), current && c.hadStacks ? 2 : 0);
    }
}

TEST(CatalogSchema, MigratedRecordsStayReadable)
{
    TempFolder folder;
    buildFromFixture("v2.sql", folder.file());
    CatalogDatabase db("local.folders", folder.file());
    const auto infos = db.loadImageInfo({"photo/a", "photo/b"});
    ASSERT_EQ(infos.size(), 1u); // photo/b holds an analysis of version 1
    EXPECT_EQ(infos.at("photo/a").qualityScore, 0.75);
    const auto groups = db.loadAxisGroups("scope", "year");
    ASSERT_EQ(groups.size(), 1u);
    // "photo/b" before "photo/a" is not alphabetical, so the written order of the members must
    // have come through the migration.
    EXPECT_EQ(groups[0].memberAssetURIs, (std::vector<std::string>{"photo/b", "photo/a"}));
}

TEST(CatalogSchema, NewerFileIsOpenedReadOnlyAndNeverWritten)
{
    TempFolder folder;
    buildFromFixture("v9.sql", folder.file());
    // Taken before the catalog touches the file. The comparison after it closes is byte for byte,
    // so even a changed header would show.
    const std::string before = readFile(folder.file());
    {
        CatalogDatabase db("local.folders", folder.file());
        EXPECT_TRUE(db.isReadOnly());
        // Reports the number found in the file, not the newest one this code knows.
        EXPECT_EQ(db.schemaVersion(), 9);
        // Reads work where the tables are as this build knows them.
        EXPECT_EQ(db.loadImageInfo({"photo/a"}).size(), 1u);
        EXPECT_TRUE(db.loadStack("stack-1"));
        pq::kit::ImageInfo info;
        info.analysisVersion = 2;
        EXPECT_THROW(db.upsertImageInfo({{"photo/c", info}}), LibrarySQLiteError);
        EXPECT_THROW(db.upsertStacks({{"stack-2", "burst", 1, {}, {"x", "y"}}}), LibrarySQLiteError);
        EXPECT_THROW(db.exec("DELETE FROM image_info;"), LibrarySQLiteError);
        EXPECT_THROW(db.deleteAssets({"photo/a"}), LibrarySQLiteError);
    }
    EXPECT_EQ(readFile(folder.file()), before);
    RawDatabase raw(folder.file());
    EXPECT_EQ(raw.value("PRAGMA user_version;"), "9");
    // A switch to WAL would itself write to the file, so a newer file must keep the mode it came
    // with.
    EXPECT_EQ(raw.value("PRAGMA journal_mode;"), "delete");
    EXPECT_EQ(raw.count("faces"), 1);
}

// Each step commits with its version: a step that fails undoes only itself.
TEST(CatalogSchema, FailedStepKeepsTheLastCompletedVersion)
{
    TempFolder folder;
    buildFromFixture("v3.sql", folder.file());
    {
        RawDatabase raw(folder.file());
        // A view in place of the stacks table makes the emptying step fail
        // after its first statement.
        raw.exec("DROP TABLE stacks; CREATE VIEW stacks AS SELECT 'x' AS stack_id;");
    }
    try {
        CatalogDatabase db("local.folders", folder.file());
        FAIL() << "migrated";
    } catch (const LibrarySQLiteError& error) {
        EXPECT_EQ(error.kind(), LibrarySQLiteErrorKind::execFailed);
        EXPECT_STREQ(error.what(), "cannot modify stacks because it is a view");
    }
    RawDatabase raw(folder.file());
    // Still 3, so neither the failed step nor a later one recorded its version. The two members
    // are there again because the step's first statement was rolled back with it.
    EXPECT_EQ(raw.value("PRAGMA user_version;"), "3");
    EXPECT_EQ(raw.count("stack_members"), 2);
}
