// A transaction that rolls back unless committed, so that every way out of a
// batch write (a failed step, an encoding error) leaves the file as it was.
#pragma once

namespace pq::storage {

class SqliteConnection;

class SqliteTransaction {
public:
    enum class Mode { deferred, immediate };

    // Begins at once; a failed "BEGIN" throws and leaves nothing to undo.
    SqliteTransaction(SqliteConnection& connection, Mode mode = Mode::deferred);
    // Rolls back when not committed; a failing rollback is ignored.
    ~SqliteTransaction();

    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    // Throws the commit's failure; the destructor then rolls back.
    void commit();

private:
    SqliteConnection& m_connection;
    bool m_finished = false;
};

} // namespace pq::storage
