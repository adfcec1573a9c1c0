// The folder one photo source sends its rejected files to, as remembered in
// "reject-folder-destinations.json".
#pragma once

#include <QByteArray>
#include <QString>

namespace pq::destinations {

struct RejectFolderDestinationRecord {
    // UUID made when a folder is first set for the source; kept when the
    // folder is replaced. The source's relocate target ID.
    QString id;
    QString sourceId;
    // The caller's title, trimmed; the folder's name when that is empty.
    QString displayTitle;
    QByteArray bookmarkData;
    // Standardised path when the bookmark was made or last renewed.
    QString lastResolvedPath;

    bool operator==(const RejectFolderDestinationRecord&) const = default;
};

} // namespace pq::destinations
