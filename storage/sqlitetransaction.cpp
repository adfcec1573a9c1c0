/*
 * Brackets a batch of writes with BEGIN and COMMIT or ROLLBACK on a connection that must outlive
 * it.
 */
#include "storage/sqlitetransaction.h"

#include "storage/sqliteconnection.h"

namespace pq::storage {

SqliteTransaction::SqliteTransaction(SqliteConnection& connection, Mode mode) : m_connection(connection)
{
    // Immediate mode takes the write lock here; a plain BEGIN leaves locking to later statements.
    m_connection.exec(mode == Mode::immediate ? "BEGIN IMMEDIATE;" : "BEGIN;");
}

SqliteTransaction::~SqliteTransaction()
{
    if (m_finished)
        return;
    try {
        m_connection.exec("ROLLBACK;");
    } catch (...) {
        // A failed commit may already have ended the transaction.
    }
}

void SqliteTransaction::commit()
{
    m_connection.exec("COMMIT;");
    m_finished = true;
}

} // namespace pq::storage
