// The catalog's one error type. The SQLite result codes stay inside the
// wrapper; callers see the case, a readable message and whether the file
// itself is at fault (busy or broken), which decides how a catalog recovers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pq::storage {

enum class LibrarySQLiteErrorKind { openFailed, prepareFailed, stepFailed, execFailed, closed };

class LibrarySQLiteError : public std::runtime_error {
public:
    // What went wrong with the file, as far as recovery cares.
    enum class Cause { other, busy, corrupt, readOnly };

    static LibrarySQLiteError openFailed(std::int32_t code, Cause cause = Cause::other);
    static LibrarySQLiteError prepareFailed(std::string message, Cause cause = Cause::other);
    static LibrarySQLiteError stepFailed(std::string message, Cause cause = Cause::other);
    static LibrarySQLiteError execFailed(std::string message, Cause cause = Cause::other);
    static LibrarySQLiteError closed();

    LibrarySQLiteErrorKind kind() const { return m_kind; }
    // The open call's result code for openFailed, 0 otherwise.
    std::int32_t openCode() const { return m_openCode; }
    Cause cause() const { return m_cause; }

private:
    LibrarySQLiteError(LibrarySQLiteErrorKind kind, const std::string& message, std::int32_t openCode, Cause cause);

    LibrarySQLiteErrorKind m_kind;
    std::int32_t m_openCode;
    Cause m_cause;
};

} // namespace pq::storage
