/*
 * Composes the text that what() returns, and keeps the reason, path, detail and content apart for
 * handlers that need them.
 */
#include "storage/stores/unreadablestorefileerror.h"

#include <QFile>

namespace pq::storage {

namespace {

std::string message(UnreadableStoreFileError::Reason reason, const QString& path, const QString& detail)
{
    const char* what = reason == UnreadableStoreFileError::Reason::unreadable ? "Could not read " : "Could not decode ";
    // Gives, for example, "Could not read /a/b.json: Permission denied"; the path is in the file
    // system's encoding, the detail in UTF-8.
    return what + QFile::encodeName(path).toStdString() + ": " + detail.toStdString();
}

} // namespace

UnreadableStoreFileError::UnreadableStoreFileError(Reason reason, const QString& path, const QString& detail,
                                                   QByteArray content)
    : std::runtime_error(message(reason, path, detail))
    , m_reason(reason)
    , m_path(path)
    , m_detail(detail)
    , m_content(std::move(content))
{
}

} // namespace pq::storage
