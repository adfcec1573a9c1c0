/*
 * Owns one SQLite handle from open to close and turns SQLite's result codes into
 * LibrarySQLiteError. The null handle is the closed state: exec throws on it, while the setters
 * and close do nothing. Failures are sorted by causeOf, which the statements use as well.
 */
#include "storage/sqliteconnection.h"

#include <sqlite3.h>

namespace pq::storage {

SqliteConnection::SqliteConnection(const std::string& path)
{
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The extended code lives in the handle, so it is read before the close. A failed open can
        // still leave a handle, which has to be closed.
        const auto cause = causeOf(db ? sqlite3_extended_errcode(db) : rc);
        if (db)
            sqlite3_close_v2(db);
        throw LibrarySQLiteError::openFailed(rc, cause);
    }
    if (!db)
        throw LibrarySQLiteError::openFailed(0);
    m_db = db;
}

SqliteConnection::~SqliteConnection()
{
    close();
}

void SqliteConnection::close()
{
    if (!m_db)
        return;
    // close_v2 defers the close until stray statements are finalized rather
    // than failing with SQLITE_BUSY.
    sqlite3_close_v2(m_db);
    // Makes a second close harmless, as when the destructor follows an explicit one.
    m_db = nullptr;
}

void SqliteConnection::exec(const std::string& sql)
{
    if (!m_db)
        throw LibrarySQLiteError::closed();
    char* text = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &text);
    std::string message;
    // SQLite allocates this text, so it is copied and then released with sqlite3_free, before the
    // result is looked at.
    if (text) {
        message = text;
        sqlite3_free(text);
    }
    if (rc == SQLITE_OK)
        return;
    if (message.empty())
        message = errorMessage();
    throw LibrarySQLiteError::execFailed(std::move(message), causeOf(rc));
}

std::string SqliteConnection::errorMessage() const
{
    const char* text = m_db ? sqlite3_errmsg(m_db) : nullptr;
    return text && *text ? std::string(text) : std::string("unknown");
}

LibrarySQLiteError::Cause SqliteConnection::lastCause() const
{
    return m_db ? causeOf(sqlite3_extended_errcode(m_db)) : LibrarySQLiteError::Cause::other;
}

LibrarySQLiteError::Cause SqliteConnection::causeOf(int resultCode)
{
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xff gives 5, SQLITE_BUSY. Plain and extended codes can therefore both be passed in.
    switch (resultCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return LibrarySQLiteError::Cause::busy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return LibrarySQLiteError::Cause::corrupt;
    case SQLITE_READONLY:
        return LibrarySQLiteError::Cause::readOnly;
    default:
        return LibrarySQLiteError::Cause::other;
    }
}

void SqliteConnection::setBusyTimeout(int milliseconds)
{
    if (m_db)
        sqlite3_busy_timeout(m_db, milliseconds);
}

void SqliteConnection::setStatementObserver(std::function<void(std::string_view)> observer)
{
    if (!m_db)
        return;
    if (!observer) {
        // Tracing stops before the observer is freed, because SQLite holds a raw pointer to it.
        sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
        m_observer.reset();
        return;
    }
    m_observer = std::make_unique<std::function<void(std::string_view)>>(std::move(observer));
    sqlite3_trace_v2(
        m_db, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void*, void* x) -> int {
            // For this event SQLite passes the SQL text last. The observer gets a view of it, so
            // it must copy what it keeps beyond the call.
            const char* text = static_cast<const char*>(x);
            // Statements started by triggers come as comments; we have none.
            if (text)
                (*static_cast<std::function<void(std::string_view)>*>(context))(text);
            return 0;
        },
        m_observer.get());
}

} // namespace pq::storage
