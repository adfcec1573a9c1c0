#include "platform/core/apppaths.h"

#include <filesystem>
#include <system_error>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace pq::platform {

namespace {

const QString kAppFolder = QStringLiteral("Pelloquintar");

QString ensureFolder(const QString& path)
{
    std::error_code error;
    const std::filesystem::path native(QFile::encodeName(path).toStdString());
    std::filesystem::create_directories(native, error);
    if (error)
        throw AppPathError("Could not create the folder " + native.string() + ": " + error.message());
    if (!std::filesystem::is_directory(native, error))
        throw AppPathError("Could not create the folder " + native.string() + ": a file is in the way");
    return path;
}

} // namespace

bool isPlainFolderName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

QString applicationSupportDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        throw AppPathError("Application Support directory is unavailable.");
    return ensureFolder(QDir(base).filePath(kAppFolder));
}

QString sourceCacheDirectory(const QString& sourceId)
{
    if (!isPlainFolderName(sourceId))
        throw AppPathError("Not a source identifier: \"" + sourceId.toStdString() + "\"");
    const QString root = applicationSupportDirectory();
    return ensureFolder(QDir(root).filePath(QStringLiteral("Cache/") + sourceId));
}

QString settingsFilePath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(base).filePath(kAppFolder + u'/' + kAppFolder + QStringLiteral(".conf"));
}

} // namespace pq::platform
