// A store's file that is there but cannot be used: it cannot be read, or
// its content does not decode. The dual stores keep such a local file aside
// instead of writing over it.
#pragma once

#include <stdexcept>

#include <QString>

namespace pq::storage {

class UnreadableStoreFileError : public std::runtime_error {
public:
    enum class Reason { unreadable, undecodable };

    UnreadableStoreFileError(Reason reason, const QString& path, const QString& detail);

    Reason reason() const { return m_reason; }
    const QString& path() const { return m_path; }

private:
    Reason m_reason;
    QString m_path;
};

} // namespace pq::storage
