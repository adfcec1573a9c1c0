// One SQLite connection, closed with its owner. Used from one executor at a
// time; the connection is opened in the serialized threading mode anyway.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "storage/librarysqliteerror.h"

struct sqlite3;

namespace pq::storage {

class SqliteConnection {
public:
    // Opens read-write, creating the file, in the serialized threading mode.
    // Throws openFailed with the open call's result code. ":memory:" opens a
    // private in-memory database.
    explicit SqliteConnection(const std::string& path);
    ~SqliteConnection();

    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    bool isOpen() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }

    // Runs one or more statements without parameters and result rows. Throws
    // closed without a connection, execFailed on failure.
    void exec(const std::string& sql);

    // The connection's current error text, "unknown" when there is none.
    std::string errorMessage() const;
    // The cause behind the connection's latest failure.
    LibrarySQLiteError::Cause lastCause() const;

    // How long a statement waits for another process's lock before failing.
    void setBusyTimeout(int milliseconds);

    // Called with the text of every statement as it starts running; lets
    // tests see what reaches the database.
    void setStatementObserver(std::function<void(std::string_view)> observer);

    void close();

    static LibrarySQLiteError::Cause causeOf(int resultCode);

private:
    sqlite3* m_db = nullptr;
    std::unique_ptr<std::function<void(std::string_view)>> m_observer;
};

} // namespace pq::storage
