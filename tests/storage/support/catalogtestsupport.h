// Helpers for catalog tests: temporary folders, databases built from the SQL
// fixtures, and a second raw connection to look into a file.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <sqlite3.h>

namespace pq::storage::test {

inline std::filesystem::path fixturePath(const std::string& name)
{
    return std::filesystem::path(PQ_TEST_DATA_DIR) / "catalog" / name;
}

inline std::string readFile(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as they are on disk, so a fixture's SQL reaches SQLite
    // unaltered.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Owns a folder that QTemporaryDir deletes with the object, so declare it before any connection
// opened inside it: the connection then closes first.
class TempFolder {
public:
    TempFolder()
    {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder");
    }
    std::filesystem::path path() const { return std::filesystem::path(m_dir.path().toStdString()); }
    // Only composes a path; nothing exists there until someone opens or writes it.
    std::filesystem::path file(const std::string& name = "library.sqlite") const { return path() / name; }

private:
    QTemporaryDir m_dir;
};

// An independent connection, as another process would have.
class RawDatabase {
public:
    explicit RawDatabase(const std::filesystem::path& file)
    {
        // An existing file is opened with its content kept, a missing one is created, which is
        // what lets buildFromFixture() start from nothing.
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file.string());
    }
    ~RawDatabase() { sqlite3_close_v2(m_db); }
    // The destructor closes the handle, so a copy would close it a second time.
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    void exec(const std::string& sql)
    {
        char* message = nullptr;
        // sqlite3_exec runs every statement in the text in turn, so a whole fixture fits one call.
        // It stops at the first error; statements already committed stay in the file.
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : "unknown";
            // SQLite allocated the message, so it is copied into `text` and freed before the throw
            // leaves this scope.
            sqlite3_free(message);
            throw std::runtime_error(text + " in: " + sql);
        }
    }

    // Every row's columns as text ("NULL" for NULL).
    std::vector<std::vector<std::string>> rows(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        // Compiles only the first statement of `sql`; text after its semicolon is ignored, unlike
        // in exec().
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in: " + sql);
        std::vector<std::vector<std::string>> out;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                // The column's pointer is valid only until the next step, so the text is copied
                // here.
                row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        return out;
    }

    std::string value(const std::string& sql)
    {
        const auto all = rows(sql);
        return all.empty() || all[0].empty() ? std::string("<no row>") : all[0][0];
    }

    // The name is pasted into the SQL unquoted, and an unknown table throws from rows().
    long long count(const std::string& table) { return std::stoll(value("SELECT count(*) FROM " + table + ";")); }

    std::vector<std::string> column(const std::string& sql)
    {
        std::vector<std::string> out;
        for (auto& row : rows(sql))
            out.push_back(row.at(0));
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

// Builds a catalog file from one of the SQL fixtures.
inline void buildFromFixture(const std::string& fixture, const std::filesystem::path& file)
{
    // The connection closes on return, before the test opens the file itself.
    RawDatabase db(file);
    db.exec(readFile(fixturePath(fixture)));
}

} // namespace pq::storage::test
