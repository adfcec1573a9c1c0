/*
 * Pins down the contract of the thin SQLite layer: connection, statement, transaction and the
 * error type they share. Failures surface as LibrarySQLiteError, whose kind tells which stage
 * failed and whose text is SQLite's own where it gave one. Statements and transactions work on a
 * connection that must stay open while they are in use, and their scopes matter, since leaving a
 * transaction's scope without a commit undoes its work.
 */
#include <gtest/gtest.h>

#include "storage/sqliteconnection.h"
#include "storage/sqlitestatement.h"
#include "storage/sqlitetransaction.h"
#include "support/catalogtestsupport.h"

using namespace pq::storage;
using pq::storage::test::RawDatabase;
using pq::storage::test::TempFolder;

TEST(LibrarySQLiteError, DescriptionsOfEachCase)
{
    EXPECT_STREQ(LibrarySQLiteError::openFailed(14).what(), "Could not open library catalog (14)");
    EXPECT_EQ(LibrarySQLiteError::openFailed(14).openCode(), 14);
    EXPECT_STREQ(LibrarySQLiteError::closed().what(), "Library catalog is closed");
    EXPECT_STREQ(LibrarySQLiteError::prepareFailed("near \"x\": syntax error").what(), "near \"x\": syntax error");
    // An empty message becomes "unknown", so what() still has something to show.
    EXPECT_STREQ(LibrarySQLiteError::stepFailed("").what(), "unknown");
    EXPECT_STREQ(LibrarySQLiteError::execFailed("").what(), "unknown");
    EXPECT_EQ(LibrarySQLiteError::execFailed("x").kind(), LibrarySQLiteErrorKind::execFailed);
}

TEST(SqliteConnection, OpenFailureCarriesTheResultCode)
{
    TempFolder folder;
    // A path below a missing folder cannot be created: SQLITE_CANTOPEN.
    try {
        SqliteConnection connection((folder.path() / "missing" / "library.sqlite").string());
        FAIL() << "opened";
    } catch (const LibrarySQLiteError& error) {
        EXPECT_EQ(error.kind(), LibrarySQLiteErrorKind::openFailed);
        EXPECT_EQ(error.openCode(), 14);
        EXPECT_STREQ(error.what(), "Could not open library catalog (14)");
    }
}

TEST(SqliteConnection, ExecRunsScriptsAndReportsTheDatabaseText)
{
    SqliteConnection connection(":memory:");
    // Both statements must run from the one call: the duplicate insert below fails only if the
    // table and its first row exist.
    connection.exec("CREATE TABLE t (a TEXT PRIMARY KEY);\nINSERT INTO t VALUES ('x');");
    // A statement that yields rows still succeeds through exec.
    connection.exec("SELECT * FROM t;");
    try {
        connection.exec("INSERT INTO t VALUES ('x');");
        FAIL() << "duplicate key accepted";
    } catch (const LibrarySQLiteError& error) {
        EXPECT_EQ(error.kind(), LibrarySQLiteErrorKind::execFailed);
        EXPECT_STREQ(error.what(), "UNIQUE constraint failed: t.a");
    }
    connection.close();
    // EXPECT_THROW checks just the type, so the inner handler checks the kind and throws again;
    // without that rethrow the assertion would see no exception.
    EXPECT_THROW(
        {
            try {
                connection.exec("SELECT 1;");
            } catch (const LibrarySQLiteError& error) {
                EXPECT_EQ(error.kind(), LibrarySQLiteErrorKind::closed);
                throw;
            }
        },
        LibrarySQLiteError);
}

TEST(SqliteStatement, BindsAndReadsEveryType)
{
    SqliteConnection connection(":memory:");
    connection.exec("CREATE TABLE t (s TEXT, i INTEGER, r REAL, n TEXT, e TEXT);");
    {
        SqliteStatement insert(connection, "INSERT INTO t VALUES (?, ?, ?, ?, ?);");
        EXPECT_EQ(insert.parameterCount(), 5);
        // Parameters are numbered from 1, while the columns read back below are numbered from 0.
        insert.bindText(1, std::string_view("héllo"));
        // Too large for 32 bits, so a narrowing anywhere on the way would show.
        insert.bindInt(2, 5'000'000'000LL);
        // 0.125 is a power of two and exact in binary, which allows the plain equality check
        // later.
        insert.bindDouble(3, 0.125);
        insert.bindText(4, std::optional<std::string>());
        // A default string_view has a null data pointer, which sqlite3_bind_text would store as
        // NULL, so the wrapper has to treat this case apart.
        insert.bindText(5, std::string_view());
        insert.stepDone();
    }
    SqliteStatement select(connection, "SELECT s, i, r, n, e FROM t;");
    ASSERT_EQ(select.step(), SqliteStatement::Step::row);
    EXPECT_EQ(select.text(0), "héllo");
    EXPECT_EQ(select.integer(1), 5'000'000'000LL);
    EXPECT_EQ(select.real(2), 0.125);
    EXPECT_TRUE(select.isNull(3));
    EXPECT_EQ(select.text(3), std::nullopt);
    // An empty text is a text, not NULL.
    EXPECT_FALSE(select.isNull(4));
    EXPECT_EQ(select.text(4), "");
    EXPECT_EQ(select.step(), SqliteStatement::Step::done);
}

TEST(SqliteStatement, PrepareAndStepFailuresCarryTheDatabaseText)
{
    SqliteConnection connection(":memory:");
    try {
        SqliteStatement bad(connection, "SELEC 1;");
        FAIL() << "prepared";
    } catch (const LibrarySQLiteError& error) {
        EXPECT_EQ(error.kind(), LibrarySQLiteErrorKind::prepareFailed);
        EXPECT_STREQ(error.what(), "near \"SELEC\": syntax error");
    }
    // A statement that yields a row does not finish as a plain statement must.
    SqliteStatement select(connection, "SELECT 1;");
    try {
        // SQLite reports no error here; the wrapper itself turns the unexpected row into a
        // stepFailed.
        select.stepDone();
        FAIL() << "row accepted";
    } catch (const LibrarySQLiteError& error) {
        EXPECT_EQ(error.kind(), LibrarySQLiteErrorKind::stepFailed);
    }
    // Binding past the last parameter is refused.
    SqliteStatement one(connection, "SELECT ?;");
    EXPECT_THROW(one.bindText(2, std::string_view("x")), LibrarySQLiteError);
}

TEST(SqliteTransaction, RollsBackUnlessCommitted)
{
    TempFolder folder;
    SqliteConnection connection(folder.file().string());
    connection.exec("CREATE TABLE t (a INTEGER);");
    {
        // No commit follows, so the destructor rolls the insert back at the end of the block.
        SqliteTransaction transaction(connection);
        connection.exec("INSERT INTO t VALUES (1);");
    }
    {
        SqliteTransaction transaction(connection, SqliteTransaction::Mode::immediate);
        connection.exec("INSERT INTO t VALUES (2);");
        transaction.commit();
    }
    try {
        SqliteTransaction transaction(connection);
        connection.exec("INSERT INTO t VALUES (3);");
        // Unwinding destroys the transaction before the handler runs, so row 3 is gone as well.
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error&) {
    }
    // A second connection sees only committed rows, here just the 2.
    RawDatabase raw(folder.file());
    EXPECT_EQ(raw.column("SELECT a FROM t;"), std::vector<std::string>{"2"});
    // A transaction inside another cannot begin; the outer one is unharmed.
    SqliteTransaction outer(connection);
    // SQLite refuses a BEGIN within a transaction. As the constructor throws, no destructor runs
    // for inner, and so nothing rolls the outer one back.
    EXPECT_THROW(SqliteTransaction inner(connection), LibrarySQLiteError);
    connection.exec("INSERT INTO t VALUES (4);");
    outer.commit();
    // Rows 2 and 4.
    EXPECT_EQ(raw.count("t"), 2);
}
