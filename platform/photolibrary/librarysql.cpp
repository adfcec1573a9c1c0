/*
 * Wraps the SQLite C calls so that a failing one becomes a PhotoLibraryError instead of a return
 * code. The usual path is prepare, bind from index 1, step until false, and read columns from
 * index 0 while on a row. Transaction groups such statements and undoes them unless commit
 * succeeds.
 */
#include "platform/photolibrary/librarysql.h"

#include "platform/photolibrary/photolibraryerror.h"

namespace pq::photolibrary::sql {

void fail(sqlite3* db, std::string_view what)
{
    std::string message(what);
    message += ": ";
    message += db ? sqlite3_errmsg(db) : "no connection";
    throw PhotoLibraryError(PhotoLibraryError::Code::database, message);
}

Connection openConnection(const std::string& path, bool readOnly)
{
    sqlite3* raw = nullptr;
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // SQLite can hand back a handle even when opening fails, so it gets its owner before the
    // check; the exception then closes it after fail has copied the message.
    Connection connection(raw);
    if (rc != SQLITE_OK)
        fail(raw, "Could not open the photo library");
    // Another process may hold the write lock for a moment.
    sqlite3_busy_timeout(raw, 5000);
    return connection;
}

void exec(sqlite3* db, const char* statementText)
{
    char* error = nullptr;
    if (sqlite3_exec(db, statementText, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message belongs to SQLite's allocator, so it is copied before being freed.
        std::string message = error ? error : "unknown";
        sqlite3_free(error);
        throw PhotoLibraryError(PhotoLibraryError::Code::database, "Photo library statement failed: " + message);
    }
}

Statement prepare(sqlite3* db, std::string_view text)
{
    sqlite3_stmt* raw = nullptr;
    // Compiles just the first statement of the text; scripts of several go through exec.
    if (sqlite3_prepare_v2(db, text.data(), int(text.size()), &raw, nullptr) != SQLITE_OK)
        fail(db, "Photo library query could not be prepared");
    return Statement(raw);
}

namespace {
void check(sqlite3_stmt* s, int rc)
{
    if (rc != SQLITE_OK)
        fail(sqlite3_db_handle(s), "Photo library value could not be bound");
}
} // namespace

void bind(sqlite3_stmt* s, int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary may be passed. An empty
    // std::string binds as empty text, not NULL.
    check(s, sqlite3_bind_text(s, index, value.data(), int(value.size()), SQLITE_TRANSIENT));
}

void bind(sqlite3_stmt* s, int index, std::int64_t value)
{
    check(s, sqlite3_bind_int64(s, index, value));
}

void bind(sqlite3_stmt* s, int index, double value)
{
    check(s, sqlite3_bind_double(s, index, value));
}

void bind(sqlite3_stmt* s, int index, const std::optional<std::string>& value)
{
    if (value)
        bind(s, index, std::string_view(*value));
    else
        bindNull(s, index);
}

void bind(sqlite3_stmt* s, int index, const std::optional<double>& value)
{
    if (value)
        bind(s, index, *value);
    else
        bindNull(s, index);
}

void bindNull(sqlite3_stmt* s, int index)
{
    check(s, sqlite3_bind_null(s, index));
}

bool step(sqlite3_stmt* s)
{
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(sqlite3_db_handle(s), "Photo library query failed");
}

void stepDone(sqlite3_stmt* s)
{
    while (step(s)) {
    }
}

std::string text(sqlite3_stmt* s, int column)
{
    // The text must be fetched before its byte count, because fetching may convert the value.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return data ? std::string(data, std::size_t(sqlite3_column_bytes(s, column))) : std::string();
}

std::optional<std::string> optionalText(sqlite3_stmt* s, int column)
{
    // text() gives an empty string for NULL, so the type is asked first to tell the two apart.
    if (sqlite3_column_type(s, column) == SQLITE_NULL)
        return std::nullopt;
    return text(s, column);
}

std::optional<double> optionalReal(sqlite3_stmt* s, int column)
{
    if (sqlite3_column_type(s, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(s, column);
}

std::int64_t integer(sqlite3_stmt* s, int column)
{
    return sqlite3_column_int64(s, column);
}

Transaction::Transaction(sqlite3* db, bool immediate)
    : m_db(db)
{
    // IMMEDIATE takes the write lock now, waiting up to the 5000 ms busy timeout, rather than at
    // the first write.
    exec(db, immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction()
{
    if (!m_done)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    exec(m_db, "COMMIT");
    // Set after COMMIT has succeeded; if that throws, the destructor still rolls back.
    m_done = true;
}

} // namespace pq::photolibrary::sql
