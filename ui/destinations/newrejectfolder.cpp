/*
 * Makes one directory for a typed name, or takes the one already there, and reports the outcome as
 * a value. The name is checked as text first, then mkdir runs, and an existing entry is examined
 * only when mkdir says there is one. Both ways end in the same comparison of resolved paths, and
 * the result gets its path only after that passes.
 */
#include "ui/destinations/newrejectfolder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pq::ui::destinations {

namespace {

QString displayName(const QString& location)
{
    // Cleaning drops a trailing slash, which would leave fileName() empty; the root has no name
    // even so and is shown as its path.
    const QString name = QFileInfo(QDir::cleanPath(location)).fileName();
    return name.isEmpty() ? QDir::cleanPath(location) : name;
}

// The file manager's kind of sentence for a folder that cannot be made.
QString creationError(const QString& name, const QString& location, int error)
{
    // One arg() call fills both places, so a "%2" inside the folder name is not taken for a
    // placeholder.
    const QString start = QStringLiteral("The folder “%1” couldn’t be created in “%2”").arg(name, displayName(location));
    switch (error) {
    case EEXIST:
        return start + QStringLiteral(" because a file with the same name already exists.");
    case EACCES:
    case EPERM:
        return start + QStringLiteral(" because you don’t have permission to change that folder.");
    case ENOSPC:
    case EDQUOT:
        return start + QStringLiteral(" because there isn’t enough space.");
    case EROFS:
        return start + QStringLiteral(" because the disk is read-only.");
    case ENOENT:
    case ENOTDIR:
        return start + QStringLiteral(" because that location no longer exists. Choose it again.");
    case ENAMETOOLONG:
        return start + QStringLiteral(" because the name is too long.");
    default:
        return start + QStringLiteral(": %1.").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

} // namespace

bool NewRejectFolder::isFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
        && !name.contains(QChar(u'\0'));
}

QString NewRejectFolder::notAFolderNameMessage()
{
    return QStringLiteral("Enter a folder name, not a path.");
}

NewRejectFolder NewRejectFolder::make(const QString& location, const QString& name)
{
    NewRejectFolder result;
    if (!isFolderName(name)) {
        result.error = notAFolderNameMessage();
        return result;
    }
    const QString realLocation = QFileInfo(location).canonicalFilePath();
    const QString path = QDir(location).filePath(name);
    const QByteArray encoded = QFile::encodeName(path);

    if (::mkdir(encoded.constData(), 0777) == 0) {
        result.created = true;
    } else {
        // Saved at once, because the lstat below may overwrite errno.
        const int error = errno;
        struct stat entry {};
        if (error != EEXIST || ::lstat(encoded.constData(), &entry) != 0) {
            result.error = creationError(name, location, error);
            return result;
        }
        struct stat target {};
        // stat follows links where lstat does not, so a link to a folder passes here and is judged
        // by where it leads below.
        const bool isFolder = ::stat(encoded.constData(), &target) == 0 && S_ISDIR(target.st_mode);
        if (!isFolder) {
            // A link that leads nowhere or to a file is no folder of this
            // name either.
            result.error = S_ISLNK(entry.st_mode) ? notAFolderNameMessage() : creationError(name, location, EEXIST);
            return result;
        }
    }

    // Made or found: it must really sit in the location, not at the end of a
    // link that leads elsewhere.
    const QString real = QFileInfo(path).canonicalFilePath();
    // For location /a, a link /a/x to /b/x resolves to a parent of /b and is refused. The last
    // test matters at the root, whose parent path is itself: a link in / back to / would otherwise
    // pass.
    if (realLocation.isEmpty() || real.isEmpty() || QFileInfo(real).path() != realLocation || real == realLocation) {
        result.error = notAFolderNameMessage();
        return result;
    }
    result.path = real;
    return result;
}

} // namespace pq::ui::destinations
