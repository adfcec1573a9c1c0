/*
 * Builds the catalog's errors through one factory per kind, so that kind, message, open code and
 * cause are set together. Only a failed open carries a result code, and a closed catalog has the
 * cause "other", as the file is not at fault.
 */
#include "storage/librarysqliteerror.h"

namespace pq::storage {

namespace {

// Keeps what() from being blank when the caller has no message to pass on.
std::string orUnknown(std::string message)
{
    return message.empty() ? std::string("unknown") : message;
}

} // namespace

LibrarySQLiteError::LibrarySQLiteError(LibrarySQLiteErrorKind kind, const std::string& message, std::int32_t openCode,
                                       Cause cause)
    : std::runtime_error(message), m_kind(kind), m_openCode(openCode), m_cause(cause)
{
}

LibrarySQLiteError LibrarySQLiteError::openFailed(std::int32_t code, Cause cause)
{
    // The code goes into the message as well: 14 gives "Could not open library catalog (14)".
    return {LibrarySQLiteErrorKind::openFailed, "Could not open library catalog (" + std::to_string(code) + ")", code,
            cause};
}

LibrarySQLiteError LibrarySQLiteError::prepareFailed(std::string message, Cause cause)
{
    return {LibrarySQLiteErrorKind::prepareFailed, orUnknown(std::move(message)), 0, cause};
}

LibrarySQLiteError LibrarySQLiteError::stepFailed(std::string message, Cause cause)
{
    return {LibrarySQLiteErrorKind::stepFailed, orUnknown(std::move(message)), 0, cause};
}

LibrarySQLiteError LibrarySQLiteError::execFailed(std::string message, Cause cause)
{
    return {LibrarySQLiteErrorKind::execFailed, orUnknown(std::move(message)), 0, cause};
}

LibrarySQLiteError LibrarySQLiteError::closed()
{
    return {LibrarySQLiteErrorKind::closed, "Library catalog is closed", 0, Cause::other};
}

} // namespace pq::storage
