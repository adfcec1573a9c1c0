// The few SQLite calls the photo library makes, kept inside this folder.
// Every value reaches a statement through a binding.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

namespace pq::photolibrary::sql {

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct ConnectionDeleter {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionDeleter>;

// Throws PhotoLibraryError (database) with the connection's message.
[[noreturn]] void fail(sqlite3* db, std::string_view what);

Connection openConnection(const std::string& path, bool readOnly);
void exec(sqlite3* db, const char* sql);
Statement prepare(sqlite3* db, std::string_view sql);

void bind(sqlite3_stmt* s, int index, std::string_view value);
inline void bind(sqlite3_stmt* s, int index, const std::string& value) { bind(s, index, std::string_view(value)); }
void bind(sqlite3_stmt* s, int index, std::int64_t value);
void bind(sqlite3_stmt* s, int index, double value);
void bind(sqlite3_stmt* s, int index, const std::optional<std::string>& value);
void bind(sqlite3_stmt* s, int index, const std::optional<double>& value);
void bindNull(sqlite3_stmt* s, int index);

// True for a row, false when done; throws on failure.
bool step(sqlite3_stmt* s);
void stepDone(sqlite3_stmt* s);

std::string text(sqlite3_stmt* s, int column);
std::optional<std::string> optionalText(sqlite3_stmt* s, int column);
std::optional<double> optionalReal(sqlite3_stmt* s, int column);
std::int64_t integer(sqlite3_stmt* s, int column);

// Rolls back unless committed.
class Transaction {
public:
    Transaction(sqlite3* db, bool immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    sqlite3* m_db;
    bool m_done = false;
};

} // namespace pq::photolibrary::sql
