// Folder bookmarks: a token that leads back to a folder the user chose, also
// after a restart. A bookmark holds the folder's absolute path and its
// identity (device and inode). Resolving answers the path when it still
// names that folder; a folder renamed inside its parent is found by its
// identity, and a path that now names another folder (a memory card mounted
// again, a folder put back from a backup) is taken too. Both report the
// bookmark stale, so that its owner renews it. A folder that cannot be found
// or read does not resolve.
//
// Access needs no grant on Linux: starting it always succeeds. The calls
// stay so that the stores keep one shape and tests can watch them.
//
// The system service keeps no state and may be used from any thread.
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace pq::sandbox {

struct BookmarkResolution {
    // Absolute path of the folder now.
    QString path;
    bool isStale = false;
};

class BookmarkService {
public:
    virtual ~BookmarkService() = default;

    // None when the path names no folder.
    virtual std::optional<QByteArray> createBookmark(const QString& folderPath);
    // None when the bookmark is damaged or its folder is gone or unreadable.
    virtual std::optional<BookmarkResolution> resolveBookmark(const QByteArray& bookmark);
    virtual bool startAccess(const QString& folderPath);
    virtual void stopAccess(const QString& folderPath);

    static BookmarkService& system();
};

} // namespace pq::sandbox
