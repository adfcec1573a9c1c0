/*
 * Works out the application's folders from Qt's standard locations or from a given home, and makes
 * them on demand. Working out a path touches no disk; the calls that hand out a folder to use go
 * through ensureDataFolder and ensureFolder, which create it or throw AppPathError. The free
 * functions and StoreFolders share these helpers, so both lay out a source's cache the same way.
 */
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
    // A folder that already exists is no error here, so repeated calls are harmless.
    std::filesystem::create_directories(native, error);
    if (error)
        throw AppPathError("Could not create the folder " + native.string() + ": " + error.message());
    if (!std::filesystem::is_directory(native, error))
        throw AppPathError("Could not create the folder " + native.string() + ": a file is in the way");
    return path;
}

QString ensureDataFolder(const QString& path)
{
    // Must be caught before a path is built on it: QDir takes an empty path as the working
    // directory, and the cache would be made there.
    if (path.isEmpty())
        throw AppPathError("Application Support directory is unavailable.");
    return ensureFolder(path);
}

QString cacheFolderBelow(const QString& root, const QString& sourceId)
{
    // Tested before anything is created, so a bad identifier leaves no folder behind.
    if (!isPlainFolderName(sourceId))
        throw AppPathError("Not a source identifier: \"" + sourceId.toStdString() + "\"");
    return ensureFolder(QDir(ensureDataFolder(root)).filePath(QStringLiteral("Cache/") + sourceId));
}

QString applicationSupportPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : QDir(base).filePath(kAppFolder);
}

} // namespace

bool isPlainFolderName(const QString& name)
{
    // ".." would name the folder above Cache, "a/b" a nested one, and a NUL would cut the path
    // short in the system call.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

QString applicationSupportDirectory()
{
    return ensureDataFolder(applicationSupportPath());
}

QString sourceCacheDirectory(const QString& sourceId)
{
    return cacheFolderBelow(applicationSupportPath(), sourceId);
}

StoreFolders StoreFolders::application()
{
    const QString support = applicationSupportPath();
    return {.applicationSupport = support, .statistics = support, .settingsFile = settingsFilePath()};
}

StoreFolders StoreFolders::below(const QString& home)
{
    const QString support = QDir(home).filePath(QStringLiteral("data/") + kAppFolder);
    return {.applicationSupport = support,
            .statistics = support,
            .settingsFile = QDir(home).filePath(QStringLiteral("config/") + kAppFolder + u'/' + kAppFolder
                                                + QStringLiteral(".conf"))};
}

QString StoreFolders::root() const
{
    // Nothing is remembered between calls, so a folder deleted while the program runs is made
    // again.
    return ensureDataFolder(applicationSupport);
}

QString StoreFolders::sourceCache(const QString& sourceId) const
{
    return cacheFolderBelow(applicationSupport, sourceId);
}

QString StoreFolders::statisticsFolder() const
{
    return ensureDataFolder(statistics);
}

QString settingsFilePath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Unlike the data folder, a missing config location has a fallback, so this path is never
    // empty.
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(base).filePath(kAppFolder + u'/' + kAppFolder + QStringLiteral(".conf"));
}

} // namespace pq::platform
