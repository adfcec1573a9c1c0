/*
 * Wraps one prepared statement through its cycle: bind, step, read the columns of the row, then
 * reset to run again. Error texts come from the connection, which is held by reference and must
 * outlive the statement. They describe its latest failure, so they are fetched before anything
 * else runs on it.
 */
#include "storage/sqlitestatement.h"

#include <sqlite3.h>

#include "storage/sqliteconnection.h"

namespace pq::storage {

SqliteStatement::SqliteStatement(const SqliteConnection& connection, std::string_view sql) : m_connection(connection)
{
    if (!connection.isOpen())
        throw LibrarySQLiteError::closed();
    const int rc = sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr);
    // Text holding only blanks or comments gives SQLITE_OK and no statement; it is refused here,
    // so the other methods can count on a statement.
    if (rc != SQLITE_OK || !m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw LibrarySQLiteError::prepareFailed(connection.errorMessage(), SqliteConnection::causeOf(rc));
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::checkBind(int rc)
{
    if (rc != SQLITE_OK)
        throw LibrarySQLiteError::stepFailed(m_connection.errorMessage(), SqliteConnection::causeOf(rc));
}

void SqliteStatement::bindText(int index, std::string_view value)
{
    // A null pointer would bind NULL, so an empty text needs a real address.
    checkBind(sqlite3_bind_text64(m_stmt, index, value.data() ? value.data() : "", value.size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8));
}

void SqliteStatement::bindInt(int index, std::int64_t value)
{
    checkBind(sqlite3_bind_int64(m_stmt, index, value));
}

void SqliteStatement::bindDouble(int index, double value)
{
    checkBind(sqlite3_bind_double(m_stmt, index, value));
}

void SqliteStatement::bindNull(int index)
{
    checkBind(sqlite3_bind_null(m_stmt, index));
}

void SqliteStatement::bindText(int index, const std::optional<std::string>& value)
{
    // An empty string is bound as empty text; only a missing one becomes NULL. The explicit view
    // picks the overload, since a std::string would fit both.
    if (value)
        bindText(index, std::string_view(*value));
    else
        bindNull(index);
}

void SqliteStatement::bindDouble(int index, std::optional<double> value)
{
    if (value)
        bindDouble(index, *value);
    else
        bindNull(index);
}

// Busy, constraint and other errors all become failed; call stepError() next to learn which.
SqliteStatement::Step SqliteStatement::step()
{
    switch (sqlite3_step(m_stmt)) {
    case SQLITE_ROW:
        return Step::row;
    case SQLITE_DONE:
        return Step::done;
    default:
        return Step::failed;
    }
}

void SqliteStatement::stepDone()
{
    // A row counts as failure too: SQLITE_ROW is 100, which causeOf sorts under other.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE)
        return;
    throw LibrarySQLiteError::stepFailed(m_connection.errorMessage(), SqliteConnection::causeOf(rc));
}

LibrarySQLiteError SqliteStatement::stepError() const
{
    return LibrarySQLiteError::stepFailed(m_connection.errorMessage(), m_connection.lastCause());
}

void SqliteStatement::reset()
{
    // The result repeats the latest step's failure, which was handled there.
    sqlite3_reset(m_stmt);
}

// A reset keeps the bound values; this sets them all to NULL.
void SqliteStatement::clearBindings()
{
    sqlite3_clear_bindings(m_stmt);
}

// Ask before text(), whose conversion can leave the column's type undefined.
bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::optional<std::string_view> SqliteStatement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!data)
        return std::nullopt;
    // The length is asked after the text, so it counts the UTF-8 bytes, embedded zeros included.
    // The view lasts only until the next step or reset.
    return std::string_view(data, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

// NULL reads as 0 here; isNull() tells them apart.
std::int64_t SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double SqliteStatement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

// This is the highest parameter index, not a count: "?1, ?5" gives 5.
int SqliteStatement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

} // namespace pq::storage
