/*
 * Turns a folder into a JSON token of its path, device and inode, and a token back into a path by
 * comparing that identity with what is on disk. Creating and resolving take the identity the same
 * way, so the two can be compared. Resolving tries the stored path, then the folders beside it,
 * then accepts another folder at the stored path. Nothing is kept between calls; the token carries
 * all that is needed.
 */
#include "platform/sandbox/bookmarkservice.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace pq::sandbox {

namespace {

struct Identity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> folderIdentity(const QByteArray& nativePath)
{
    struct stat info {};
    // stat follows links, so a link to a folder passes and yields the identity of its target.
    if (::stat(nativePath.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return Identity{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

bool isReadableFolder(const QByteArray& nativePath)
{
    // Listing a folder needs the read right, reaching the entries in it the execute right.
    return ::access(nativePath.constData(), R_OK | X_OK) == 0;
}

// A folder of the parent with the identity: the folder renamed in place.
std::optional<QByteArray> findInParent(const QByteArray& nativePath, const Identity& identity)
{
    const QByteArray parent = QFile::encodeName(QFileInfo(QFile::decodeName(nativePath)).path());
    DIR* dir = ::opendir(parent.constData());
    if (!dir)
        return std::nullopt;
    std::optional<QByteArray> found;
    while (const dirent* entry = ::readdir(dir)) {
        // Some file systems report no entry type; fstatat decides for those.
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
            continue;
        // Cheap filter that spares a stat call for nearly every entry.
        if (entry->d_ino != identity.inode)
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
            continue;
        // Inode numbers are unique only within one file system, so the device must match too.
        if (static_cast<unsigned long long>(info.st_dev) == identity.device
            && static_cast<unsigned long long>(info.st_ino) == identity.inode) {
            found = parent == "/" ? "/" + QByteArray(entry->d_name) : parent + "/" + QByteArray(entry->d_name);
            // Leaves the loop rather than the function, so that the directory still gets closed.
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

std::optional<QByteArray> BookmarkService::createBookmark(const QString& folderPath)
{
    if (folderPath.isEmpty())
        return std::nullopt;
    const QString path = QDir::cleanPath(QFileInfo(folderPath).absoluteFilePath());
    const auto identity = folderIdentity(QFile::encodeName(path));
    if (!identity)
        return std::nullopt;
    QJsonObject object;
    object[QStringLiteral("path")] = path;
    // Decimal text: 64-bit numbers do not survive a JSON double.
    object[QStringLiteral("device")] = QString::number(identity->device);
    object[QStringLiteral("inode")] = QString::number(identity->inode);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<BookmarkResolution> BookmarkService::resolveBookmark(const QByteArray& bookmark)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bookmark, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QString path = object.value(QStringLiteral("path")).toString();
    bool deviceOk = false;
    bool inodeOk = false;
    // A missing or non-text field reads as an empty string, which fails the conversion and clears
    // its flag.
    const Identity identity{object.value(QStringLiteral("device")).toString().toULongLong(&deviceOk),
                            object.value(QStringLiteral("inode")).toString().toULongLong(&inodeOk)};
    if (path.isEmpty() || !path.startsWith(u'/') || !deviceOk || !inodeOk)
        return std::nullopt;

    const QByteArray native = QFile::encodeName(path);
    const auto current = folderIdentity(native);
    if (current && *current == identity)
        return isReadableFolder(native) ? std::optional(BookmarkResolution{path, false}) : std::nullopt;
    // Must come before the fallback below: if /p/a was renamed to /p/b and a new /p/a made, this
    // answers /p/b, not the newcomer.
    if (const auto renamed = findInParent(native, identity); renamed && isReadableFolder(*renamed))
        return BookmarkResolution{QFile::decodeName(*renamed), true};
    // Stale with an unchanged path tells BookmarkedFolderList::hold that a different folder stands
    // there.
    if (current && isReadableFolder(native))
        return BookmarkResolution{path, true};
    return std::nullopt;
}

bool BookmarkService::startAccess(const QString&)
{
    return true;
}

void BookmarkService::stopAccess(const QString&)
{
}

BookmarkService& BookmarkService::system()
{
    // Built on first use, which the language makes thread-safe.
    static BookmarkService service;
    return service;
}

} // namespace pq::sandbox
