// A store's file that is there but cannot be used: it cannot be read (no
// permission, an I/O error, a folder in its place, too large), or its
// content does not decode. A file that cannot be read is left as it is and
// nothing is written over it; the dual stores move one that does not decode
// aside, and may salvage what it holds.
#pragma once

#include <stdexcept>

#include <QByteArray>
#include <QString>

namespace pq::storage {

class UnreadableStoreFileError : public std::runtime_error {
public:
    enum class Reason { unreadable, undecodable };

    // `content`: for an undecodable file, the bytes that were read.
    UnreadableStoreFileError(Reason reason, const QString& path, const QString& detail,
                             QByteArray content = QByteArray());

    Reason reason() const { return m_reason; }
    const QString& path() const { return m_path; }
    // Why, without the path: "Permission denied", "is a folder", the
    // decoder's message.
    const QString& detail() const { return m_detail; }
    const QByteArray& content() const { return m_content; }

private:
    Reason m_reason;
    QString m_path;
    QString m_detail;
    QByteArray m_content;
};

} // namespace pq::storage
