/*
 * Creates the catalog's tables and carries older files forward, one numbered step at a time, up to
 * version 8. The number of the last finished step lives in the database itself, in SQLite's
 * user_version, which readVersion fetches and migrate takes as its starting point. Each step
 * changes the tables and writes its number in one transaction, so an interrupted migration resumes
 * at the first step not yet committed. Steps run in ascending order, since later ones empty or
 * alter tables that earlier ones create.
 */
#include "storage/catalogschema.h"

#include <optional>
#include <string>

#include "storage/sqliteconnection.h"
#include "storage/sqlitestatement.h"
#include "storage/sqlitetransaction.h"

namespace pq::storage::CatalogSchema {

namespace {

constexpr const char* kVersion1 = "CREATE TABLE IF NOT EXISTS image_info (\n"
                                  "  uri TEXT PRIMARY KEY,\n"
                                  "  analysis_version INTEGER NOT NULL,\n"
                                  "  json TEXT NOT NULL,\n"
                                  "  updated_at REAL NOT NULL\n"
                                  ");";

// axis_members declares no foreign key to axis_groups, so deleting a group leaves its member rows
// unless they are deleted too. The index serves lookups by uri alone, which the primary key cannot
// narrow because it begins with parent_key.
constexpr const char* kVersion2 = "CREATE TABLE IF NOT EXISTS assets (\n"
                                  "  uri TEXT PRIMARY KEY,\n"
                                  "  source_id TEXT NOT NULL,\n"
                                  "  created_at REAL,\n"
                                  "  lat REAL,\n"
                                  "  lon REAL,\n"
                                  "  pixel_w REAL,\n"
                                  "  pixel_h REAL,\n"
                                  "  camera TEXT,\n"
                                  "  filename TEXT,\n"
                                  "  city TEXT,\n"
                                  "  country TEXT,\n"
                                  "  updated_at REAL NOT NULL\n"
                                  ");\n"
                                  "CREATE TABLE IF NOT EXISTS axis_groups (\n"
                                  "  parent_key TEXT NOT NULL,\n"
                                  "  axis TEXT NOT NULL,\n"
                                  "  group_id TEXT NOT NULL,\n"
                                  "  title TEXT,\n"
                                  "  start REAL,\n"
                                  "  end REAL,\n"
                                  "  updated_at REAL NOT NULL,\n"
                                  "  PRIMARY KEY (parent_key, axis, group_id)\n"
                                  ");\n"
                                  "CREATE TABLE IF NOT EXISTS axis_members (\n"
                                  "  parent_key TEXT NOT NULL,\n"
                                  "  axis TEXT NOT NULL,\n"
                                  "  group_id TEXT NOT NULL,\n"
                                  "  uri TEXT NOT NULL,\n"
                                  "  PRIMARY KEY (parent_key, axis, group_id, uri)\n"
                                  ");\n"
                                  "CREATE INDEX IF NOT EXISTS axis_members_uri\n"
                                  "  ON axis_members (uri);";

constexpr const char* kVersion3 = "CREATE TABLE IF NOT EXISTS stacks (\n"
                                  "  stack_id TEXT PRIMARY KEY,\n"
                                  "  kind TEXT NOT NULL,\n"
                                  "  recoverable INTEGER NOT NULL,\n"
                                  "  recommended_json TEXT NOT NULL,\n"
                                  "  updated_at REAL NOT NULL\n"
                                  ");\n"
                                  "CREATE TABLE IF NOT EXISTS stack_members (\n"
                                  "  stack_id TEXT NOT NULL,\n"
                                  "  uri TEXT NOT NULL,\n"
                                  "  PRIMARY KEY (stack_id, uri)\n"
                                  ");\n"
                                  "CREATE INDEX IF NOT EXISTS stack_members_uri\n"
                                  "  ON stack_members (uri);";

// Versions 4 to 7 changed how stacks are formed; stacks stored before are dropped.
constexpr const char* kForgetStacks[] = {"DELETE FROM stack_members;", "DELETE FROM stacks;"};
// Number 8 is already taken by the camera_make column, so raising this to 8 would pass over
// catalogs already at 8 and leave their old stacks in place.
constexpr int kLastStackReform = 7;

// The camera's maker beside its model. Rows written before hold none (NULL):
// their files are read again, which fills it in; "" is a file without one.
constexpr const char* kVersion8 = "ALTER TABLE assets ADD COLUMN camera_make TEXT;";

template <typename Body>
void step(SqliteConnection& connection, int target, Body body)
{
    SqliteTransaction transaction(connection);
    body();
    // Must come before the commit: user_version is stored in the database header and follows the
    // transaction. Written afterwards, a crash in between would keep the table change but lose its
    // number, and the step would run again.
    setUserVersion(connection, target);
    transaction.commit();
}

} // namespace

int readVersion(const SqliteConnection& connection)
{
    // An optional lets the statement be prepared inside the try block and still be stepped after
    // it.
    std::optional<SqliteStatement> statement;
    try {
        statement.emplace(connection, "PRAGMA user_version;");
    } catch (const LibrarySQLiteError&) {
        return 0;
    }
    switch (statement->step()) {
    case SqliteStatement::Step::row:
        // A database whose version was never set reports 0, which makes migrate run every step.
        return static_cast<int>(statement->integer(0));
    case SqliteStatement::Step::done:
        return 0;
    case SqliteStatement::Step::failed:
        break;
    }
    // A version hidden by another process's lock is not 0: migrating on that
    // guess would empty tables of a current file.
    throw statement->stepError();
}

void setUserVersion(SqliteConnection& connection, int version)
{
    connection.exec("PRAGMA user_version = " + std::to_string(version) + ";");
}

// The guards compare with the version at the start, which does not change as steps commit. From 0
// all eight steps run, from 5 only 6, 7 and 8, and from 8 upward none.
void migrate(SqliteConnection& connection, int version)
{
    if (version < 1)
        step(connection, 1, [&] { connection.exec(kVersion1); });
    if (version <= 1)
        step(connection, 2, [&] { connection.exec(kVersion2); });
    if (version <= 2)
        step(connection, 3, [&] { connection.exec(kVersion3); });
    for (int target = 4; target <= kLastStackReform; ++target) {
        if (version >= target)
            continue;
        step(connection, target, [&] {
            for (const char* statement : kForgetStacks)
                connection.exec(statement);
        });
    }
    // ADD COLUMN has no IF NOT EXISTS form, so unlike the table steps this one fails if the column
    // is already there.
    if (version < 8)
        step(connection, 8, [&] { connection.exec(kVersion8); });
}

} // namespace pq::storage::CatalogSchema
