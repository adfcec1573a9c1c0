// A prepared statement on a SqliteConnection, finalized with its owner.
// Parameters are 1-based, columns 0-based, as in SQLite.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/librarysqliteerror.h"

struct sqlite3_stmt;

namespace pq::storage {

class SqliteConnection;

class SqliteStatement {
public:
    enum class Step { row, done, failed };

    // Prepares the whole text. Throws closed without a connection and
    // prepareFailed with the database's message.
    SqliteStatement(const SqliteConnection& connection, std::string_view sql);
    ~SqliteStatement();

    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Binding failures (an index out of range) throw stepFailed. Texts are
    // copied by the database.
    void bindText(int index, std::string_view value);
    void bindInt(int index, std::int64_t value);
    void bindDouble(int index, double value);
    void bindNull(int index);
    void bindText(int index, const std::optional<std::string>& value);
    void bindDouble(int index, std::optional<double> value);

    // Never throws: reads stop quietly on a failed step.
    Step step();
    // Steps once and requires the statement to finish without a row; throws
    // stepFailed with the database's message otherwise.
    void stepDone();

    void reset();
    void clearBindings();

    bool isNull(int column) const;
    // The column's text, nothing for NULL.
    std::optional<std::string_view> text(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;

    int parameterCount() const;

    // The failure of the latest step, with the database's message.
    LibrarySQLiteError stepError() const;

private:
    void checkBind(int rc);

    const SqliteConnection& m_connection;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace pq::storage
