// The catalog's tables and their migration from every older layout. Each
// step commits together with its version, so an interrupted migration resumes
// at the step that did not finish.
#pragma once

namespace pq::storage {

class SqliteConnection;

namespace CatalogSchema {

inline constexpr int currentVersion = 8;

// The database's user_version; 0 when the pragma cannot be prepared. Throws
// stepFailed when reading it fails (a lock held by another process).
int readVersion(const SqliteConnection& connection);

// Sets user_version through exec.
void setUserVersion(SqliteConnection& connection, int version);

// Brings a database at `version` to the current layout; a version at or
// above the current one is left alone. Throws the first failure, leaving the
// version of the last step that completed.
void migrate(SqliteConnection& connection, int version);

} // namespace CatalogSchema

} // namespace pq::storage
