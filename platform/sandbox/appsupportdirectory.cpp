/*
 * Only composes the path, so a caller that writes there creates the folder first, as
 * folderListFilePath does.
 */
#include "platform/sandbox/appsupportdirectory.h"

#include <QDir>
#include <QStandardPaths>

namespace pq::sandbox {

QString appSupportDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("Pelloquintar"));
}

} // namespace pq::sandbox
