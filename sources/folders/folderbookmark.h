// One folder root the user added: its identity, its name, the bookmark that
// leads back to it and the path it had when the bookmark was last made.
#pragma once

#include <QByteArray>
#include <QString>

namespace pq::sources {

struct FolderBookmark {
    // Upper-case UUID made when the root is added; the rootId of every
    // scope, asset and outline node of the root.
    QString id;
    // The folder's last path component when it was added.
    QString displayName;
    QByteArray bookmarkData;
    // Standardised absolute path when added or last renewed.
    QString lastResolvedPath;

    bool operator==(const FolderBookmark&) const = default;
};

} // namespace pq::sources
